#include "app/cli/ConsoleFrontEnd.h"

#include <algorithm>
#include <cstdio>

namespace ares::cli {

std::string Printable(const std::string& bytes) {
    const auto plain = [](unsigned char c) { return c >= 0x20 && c < 0x7f && c != '\\'; };
    // Board texts are nearly always plain: they go out as they are.
    if (std::all_of(bytes.begin(), bytes.end(), plain)) return bytes;
    std::string text;
    text.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            text.push_back(static_cast<char>(c));
        } else if (c == '\\') {
            text += "\\\\";
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            text += escaped;
        }
    }
    return text;
}

void ConsoleOperator::ShowMessage(const std::string& text) {
    m_boxes << "message: " << Printable(text) << std::endl;
}

int16_t ConsoleOperator::AskYesNo(const std::string& question) {
    const auto answer = m_answers.find(question);
    if (answer != m_answers.end()) m_lastAnswer = answer->second;
    m_boxes << "question: " << question << " " << (m_lastAnswer == -1 ? "Yes" : "No") << std::endl;
    return m_lastAnswer;
}

std::string ConsoleOperator::InputBox(const std::string& prompt) {
    m_boxes << "input: " << prompt << " " << Printable(m_input) << std::endl;
    return m_input;
}

std::string ConsoleOperator::PickFile(const std::string& title) {
    m_boxes << "file: " << title << " " << Printable(m_pickedFile) << std::endl;
    return m_pickedFile;
}

void BoardPrinter::LaneShown(int row) {
    std::string line = "row " + std::to_string(row);
    line.append("  lane \"").append(Printable(m_board.D_lane_no(row)));
    line.append("\"  time \"").append(Printable(m_board.d_time(row)));
    line.append("\"  laps \"").append(Printable(m_board.d_lap(row)));
    line.append("\"  position \"").append(Printable(m_board.d_pos(row))).append("\"\n");
    Write(line);
}

void BoardPrinter::RaceStarted() {
    std::string line = "new race  \"";
    line.append(Printable(m_board.d_event())).append("\"  \"");
    line.append(Printable(m_board.d_heat())).append("\"\n");
    Write(line);
}

void BoardPrinter::RawTextShown() {
    Write("raw \"" + Printable(m_board.Commsrecd()) + "\"\n");
}

void BoardPrinter::CaptionChanged() {
    Write("caption \"" + Printable(m_board.Caption()) + "\"\n");
}

void BoardPrinter::Write(const std::string& line) {
    // One write per line: a replay prints a line for every message of a meet.
    m_out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

}  // namespace ares::cli
