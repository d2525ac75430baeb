#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>

#include "capture/LaneBoardModel.h"
#include "capture/Operator.h"
#include "capture/PollTimer.h"
#include "capture/ProgramLifetime.h"

namespace ares::cli {

// Bytes as a terminal can show them: printable ASCII as is, everything else as \xNN.
std::string Printable(const std::string& bytes);

// The operator of a headless run: answers come from the command line, and every box the
// capture window would show is printed on the error stream instead of waiting.
class ConsoleOperator : public Operator {
public:
    explicit ConsoleOperator(std::ostream& boxes) : m_boxes(boxes) {}

    void SetAnswer(const std::string& question, bool yes) { m_answers[question] = yes ? -1 : 0; }
    void SetInput(const std::string& text) { m_input = text; }
    void SetPickedFile(const std::string& windowsPath) { m_pickedFile = windowsPath; }

    void ShowMessage(const std::string& text) override;
    int16_t AskYesNo(const std::string& question) override;
    std::string InputBox(const std::string& prompt) override;
    std::string PickFile(const std::string& title) override;

private:
    std::ostream& m_boxes;
    std::map<std::string, int16_t> m_answers;
    int16_t m_lastAnswer = 0;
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
