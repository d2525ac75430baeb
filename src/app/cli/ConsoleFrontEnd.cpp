#include "app/cli/ConsoleFrontEnd.h"

#include <algorithm>
#include <cstdio>

#include "capture/CaptureStatusText.h"
#include "util/CodePage1252.h"

namespace ares::cli {

namespace {

// Control characters, and the backslash that escapes them, as \xNN and \\.
void AppendEscaped(std::string& text, unsigned char c) {
    if (c == '\\') {
        text += "\\\\";
    } else {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
        text += escaped;
    }
}

bool IsPlain(unsigned char c) {
    return c >= 0x20 && c < 0x7f && c != '\\';
}

}  // namespace

std::string Printable(const std::string& bytes) {
    // Board texts are nearly always plain: they go out as they are.
    if (std::all_of(bytes.begin(), bytes.end(), [](unsigned char c) { return IsPlain(c); })) {
        return bytes;
    }
    std::string text;
    text.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (IsPlain(c)) {
            text.push_back(static_cast<char>(c));
        } else if (c >= 0x80 && c != 0x81 && c != 0x8d && c != 0x8f && c != 0x90 && c != 0x9d) {
            // A character of the console's code page: shown as that character.
            text += Cp1252ToUtf8(std::string(1, static_cast<char>(c)));
        } else {
            AppendEscaped(text, c);
        }
    }
    return text;
}

std::string PrintableMessage(const std::string& text) {
    const std::string characters = IsValidUtf8(text) ? text : Cp1252ToUtf8(text);
    std::string shown;
    shown.reserve(characters.size());
    for (unsigned char c : characters) {
        if (c < 0x20 || c == 0x7f || c == '\\') {
            AppendEscaped(shown, c);
        } else {
            shown.push_back(static_cast<char>(c));
        }
    }
    return shown;
}

void ProgressLine::LineReplayed(uint64_t bytesDone, uint64_t bytesInAll) {
    if (!m_isTerminal || bytesInAll == 0) return;
    const int percent =
        static_cast<int>(std::min<uint64_t>(bytesDone, bytesInAll) * 100 / bytesInAll);
    if (percent == m_percentShown) return;
    m_percentShown = percent;
    char line[96];
    std::snprintf(line, sizeof line, "\rreplay %3d %% (%.1f of %.1f MB)\x1b[K", percent,
                  static_cast<double>(bytesDone) / 1e6, static_cast<double>(bytesInAll) / 1e6);
    m_out << line << std::flush;
    m_shown = true;
}

void ProgressLine::Clear() {
    if (!m_shown) return;
    m_out << "\r\x1b[K" << std::flush;
    m_shown = false;
    m_percentShown = -1;
}

std::ostream& ConsoleOperator::Boxes() {
    if (m_progress) m_progress->Clear();
    return m_boxes;
}

void ConsoleOperator::ShowMessage(const std::string& text) {
    Boxes() << "message: " << PrintableMessage(text) << std::endl;
}

bool ConsoleOperator::AskYesNo(const std::string& question) {
    const auto answer = m_answers.find(question);
    if (answer != m_answers.end()) m_lastAnswer = answer->second;
    Boxes() << "question: " << question << " " << (m_lastAnswer ? "Yes" : "No") << std::endl;
    return m_lastAnswer;
}

std::string ConsoleOperator::AskText(const std::string& prompt) {
    Boxes() << "input: " << PrintableMessage(prompt) << " " << PrintableMessage(m_input)
            << std::endl;
    return m_input;
}

std::string ConsoleOperator::PickFile(const std::string& title) {
    Boxes() << "file: " << title << " " << PrintableMessage(m_pickedFile) << std::endl;
    return m_pickedFile;
}

void StatusPrinter::ShowCaptureStatus(const CaptureStatus& status) {
    const std::string line = DescribeStatusLine(status, false);
    const std::string notice = DescribeStatusNotices(status);
    if (line == m_line && notice == m_notice) return;
    if (m_progress) m_progress->Clear();
    if (line != m_line) m_out << "status: " << PrintableMessage(line) << '\n';
    if (notice != m_notice) {
        m_out << "notice: " << (notice.empty() ? std::string("none") : PrintableMessage(notice))
              << '\n';
    }
    m_out.flush();
    m_line = line;
    m_notice = notice;
}

void BoardPrinter::LaneShown(int row) {
    std::string line = "row " + std::to_string(row);
    line.append("  lane \"").append(Printable(m_board.LaneText(row)));
    line.append("\"  time \"").append(Printable(m_board.TimeText(row)));
    line.append("\"  laps \"").append(Printable(m_board.LapText(row)));
    line.append("\"  position \"").append(Printable(m_board.PositionText(row))).append("\"\n");
    Write(line);
}

void BoardPrinter::RaceStarted() {
    std::string line = "new race  \"";
    line.append(Printable(m_board.EventHeading())).append("\"  \"");
    line.append(Printable(m_board.HeatHeading())).append("\"\n");
    Write(line);
}

void BoardPrinter::RawTextShown() {
    Write("raw \"" + Printable(m_board.RawText()) + "\"\n");
}

void BoardPrinter::CaptionChanged() {
    Write("caption \"" + Printable(m_board.Caption()) + "\"\n");
}

void BoardPrinter::Write(const std::string& line) {
    // One write per line: a replay prints a line for every message of a meet.
    m_out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

}  // namespace ares::cli
