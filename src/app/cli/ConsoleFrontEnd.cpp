#include "app/cli/ConsoleFrontEnd.h"

#include <cstdio>

namespace ares::cli {

std::string Printable(const std::string& bytes) {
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
    m_out << "row " << row << "  lane \"" << Printable(m_board.D_lane_no(row)) << "\"  time \""
          << Printable(m_board.d_time(row)) << "\"  laps \"" << Printable(m_board.d_lap(row))
          << "\"  position \"" << Printable(m_board.d_pos(row)) << "\"" << '\n';
}

void BoardPrinter::RaceStarted() {
    m_out << "new race  \"" << Printable(m_board.d_event()) << "\"  \""
          << Printable(m_board.d_heat()) << "\"" << '\n';
}

void BoardPrinter::RawTextShown() {
    m_out << "raw \"" << Printable(m_board.Commsrecd()) << "\"" << '\n';
}

void BoardPrinter::CaptionChanged() {
    m_out << "caption \"" << Printable(m_board.Caption()) << "\"" << '\n';
}

}  // namespace ares::cli
