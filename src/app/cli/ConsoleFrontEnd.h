#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>

#include "capture/LaneBoardModel.h"
#include "frontend/CaptureStatus.h"
#include "frontend/Operator.h"
#include "frontend/PollTimer.h"
#include "frontend/ProgramLifetime.h"
#include "frontend/ReplayProgress.h"

namespace ares::cli {

// Console bytes as a terminal shows them: the characters of the console's code page,
// Windows-1252, as UTF-8; control characters, the five bytes the code page leaves undefined
// and the backslash escaped (\xNN, \\).
std::string Printable(const std::string& bytes);

// An operator message (UTF-8; read as Windows-1252 where it is not) on one line: control
// characters such as its line breaks and the backslash escaped.
std::string PrintableMessage(const std::string& text);

// How far a replay has come, as one line on a terminal that is rewritten in place: "replay
// 45 % (12.3 of 27.0 MB)". Written only when the stream is a terminal, so that a redirected
// standard error holds the boxes alone; each whole percent is written once.
class ProgressLine : public ReplayProgress {
public:
    ProgressLine(std::ostream& terminal, bool isTerminal)
        : m_out(terminal), m_isTerminal(isTerminal) {}

    void LineReplayed(uint64_t bytesDone, uint64_t bytesInAll) override;
    void ReplayEnded() override { Clear(); }
    // Takes the line away so that other text starts at the left edge.
    void Clear();

private:
    std::ostream& m_out;
    bool m_isTerminal;
    bool m_shown = false;
    int m_percentShown = -1;
};

// The operator of a headless run: answers come from the command line, and every box the
// capture window would show is printed on the error stream instead of waiting.
class ConsoleOperator : public Operator {
public:
    explicit ConsoleOperator(std::ostream& boxes, ProgressLine* progress = nullptr)
        : m_boxes(boxes), m_progress(progress) {}

    void SetAnswer(const std::string& question, bool yes) { m_answers[question] = yes; }
    void SetInput(const std::string& text) { m_input = text; }
    void SetPickedFile(const std::string& windowsPath) { m_pickedFile = windowsPath; }

    void ShowMessage(const std::string& text) override;
    bool AskYesNo(const std::string& question) override;
    std::string AskText(const std::string& prompt) override;
    std::string PickFile(const std::string& title) override;

private:
    // Clears a progress line on the same terminal before a box is printed.
    std::ostream& Boxes();

    std::ostream& m_boxes;
    ProgressLine* m_progress;
    std::map<std::string, bool> m_answers;
    bool m_lastAnswer = false;
    std::string m_input;
    std::string m_pickedFile;
};

// Prints one line for every change of the board.
class BoardPrinter : public LaneBoardObserver {
public:
    BoardPrinter(const LaneBoardModel& board, std::ostream& out) : m_board(board), m_out(out) {}
    void LaneShown(int row) override;
    void RaceStarted() override;
    void RawTextShown() override;
    void CaptionChanged() override;
    // Lines are written without a flush each; the loop flushes once per tick, as a replay
    // of a whole meet shows hundreds of thousands of them.
    void Flush() { m_out.flush(); }

private:
    void Write(const std::string& line);

    const LaneBoardModel& m_board;
    std::ostream& m_out;
};

// Prints the capture status on the error stream, once each time a part of it changes: the
// status line, without when the console was last heard ("status: Online on COM5 at
// 9600,N,8,1; storing on; none waiting for the database"), and what must be noticed ("notice:
// console adapter gone - waiting for it. ..."), with "notice: none" once it has passed.
class StatusPrinter : public CaptureStatusDisplay {
public:
    explicit StatusPrinter(std::ostream& out, ProgressLine* progress = nullptr)
        : m_out(out), m_progress(progress) {}
    void ShowCaptureStatus(const CaptureStatus& status) override;

private:
    std::ostream& m_out;
    ProgressLine* m_progress;
    std::string m_line;
    std::string m_notice;
};

// The polling timer of the headless loop: the loop asks whether it ticks.
class LoopTimer : public PollTimer {
public:
    void SetInterval(int milliseconds) override { m_interval = milliseconds; }
    void SetEnabled(bool enabled) override { m_enabled = enabled; }
    bool Ticking() const { return m_enabled && m_interval > 0; }
    int Interval() const { return m_interval; }

private:
    int m_interval = 0;
    bool m_enabled = true;
};

class LoopLifetime : public ProgramLifetime {
public:
    void EndProgram(int exitStatus) override {
        m_ended = true;
        m_exitStatus = exitStatus;
    }
    bool Ended() const { return m_ended; }
    int ExitStatus() const { return m_exitStatus; }

private:
    bool m_ended = false;
    int m_exitStatus = 0;
};

}  // namespace ares::cli
