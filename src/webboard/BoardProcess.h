#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boardserver/ListenAddress.h"

namespace ares {

class ChildProgram;
class WebBoardDisplay;

// ares-capture-board beside this program (ARES_BOARD_PROGRAM names another, for tests run
// from the build folder).
std::filesystem::path BoardProgramPath();

// The web board's process (ares-capture-board) as the capture keeps it: started, fed the
// board after every tick, watched, and started again after a pause when it ends or stops
// answering. Nothing here ever waits on it: a board its input cannot take now is dropped
// (the next tick sends the board as it is then), what it says is read without waiting and
// within a bound, and a process that has not said "alive" for silenceLimit is killed. Its
// state goes to the display whenever it changes. Everything runs on the session's thread;
// the time is passed in, so that tests need no clock.
class BoardProcess {
public:
    using Clock = std::chrono::steady_clock;

    struct Settings {
        std::filesystem::path program;
        ListenAddress listen;
        // More arguments for the board (its limits, for tests and benchmarks).
        std::vector<std::string> arguments;
        std::chrono::milliseconds silenceLimit{5000};
        // The pause before it is started again: firstPause, doubled after each start that did
        // not last steadyAfter, up to longestPause.
        std::chrono::milliseconds firstPause{1000};
        std::chrono::milliseconds longestPause{30000};
        std::chrono::milliseconds steadyAfter{60000};
    };

    BoardProcess(Settings settings, WebBoardDisplay* display);
    ~BoardProcess();
    BoardProcess(const BoardProcess&) = delete;
    BoardProcess& operator=(const BoardProcess&) = delete;

    // Starts the board and waits up to `within` for its first word: whether it serves. Only
    // where waiting is harmless (before a capture starts, the operator's own command).
    bool StartAndWait(std::chrono::milliseconds within);

    // After each tick: the board to pass on, made inside (BoardJson's text). A failure to make
    // or pass it is shown and goes no further: the capture goes on, with or without its board.
    void Tick(const std::function<std::string()>& board, Clock::time_point now);

    bool Serving() const { return m_serving; }
    // "http://127.0.0.1:8080/" once it serves.
    const std::string& Url() const { return m_url; }
    // The state as last shown: "web board: serving on ...", "web board: stopped: ...".
    const std::string& State() const { return m_state; }
    // The running process's id, 0 when none runs.
    long ProcessId() const;
    // Boards its input could not take when they were due.
    int DroppedBoards() const { return m_dropped; }

private:
    void Start(Clock::time_point now);
    void Listen(Clock::time_point now);
    void Feed(const std::string& json);
    void Stopped(const std::string& reason, Clock::time_point now);
    void Show(const std::string& state);

    Settings m_settings;
    WebBoardDisplay* m_display;
    std::unique_ptr<ChildProgram> m_child;
    std::string m_heard;  // what the board said, up to its next line end
    std::string m_said;   // the reason it gave before it stopped
    bool m_killed = false;
    bool m_serving = false;
    std::string m_url;
    std::string m_state;
    Clock::time_point m_startedAt{};
    Clock::time_point m_lastHeard{};
    Clock::time_point m_startAgainAt{};
    std::chrono::milliseconds m_pause{0};
    std::string m_sentJson;
    std::string m_remainder;  // the part of a board its input has not taken yet
    int m_dropped = 0;
    bool m_failedBoard = false;
};

}  // namespace ares
