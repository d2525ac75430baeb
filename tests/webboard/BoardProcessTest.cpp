// The board's process as the capture keeps it, with the real ares-capture-board: started,
// fed, killed and hung, started again after its pause; a board that cannot be made or served
// is said and the capture's tick goes on. The capture's time is passed in by hand.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "HttpProbe.h"
#include "boardserver/BoardSnapshot.h"
#include "frontend/WebBoardDisplay.h"
#include "webboard/BoardProcess.h"

namespace ares::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class RecordedStates : public WebBoardDisplay {
public:
    void ShowWebBoardState(const std::string& state) override { states.push_back(state); }
    std::vector<std::string> states;
};

std::string BoardWith(const std::string& time) {
    BoardSnapshot board;
    board.event = "Event: 004";
    board.rows[3] = BoardRow{"3", time, " 1", " 2"};
    return BoardJson(board);
}

int PortOf(const std::string& url) {
    return std::atoi(url.c_str() + url.rfind(':') + 1);
}

// The value of a line of /proc/PID/status ("Uid:").
std::string StatusLine(long pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(name, 0) == 0) return line.substr(name.size());
    }
    return {};
}

class BoardProcessTest : public ::testing::Test {
protected:
    BoardProcess::Settings Settings() {
        BoardProcess::Settings settings;
        settings.program = ARES_BOARD_PROGRAM;
        settings.listen.port = 0;
        settings.silenceLimit = 2000ms;
        return settings;
    }

    // Ticks on the capture's side until the condition holds, the capture's time moving on by
    // `step` each tick; bounded by real time.
    bool TickUntil(BoardProcess& board, const std::function<bool()>& condition,
                   std::chrono::milliseconds step = 0ms, const std::string& time = "30.00") {
        return WaitFor(
            [&] {
                now += step;
                board.Tick([&] { return BoardWith(time); }, now);
                return condition();
            },
            10000ms);
    }

    std::string TimeServed(const std::string& url) {
        const auto answer = Ask(PortOf(url), "/board.json");
        return answer ? nlohmann::json::parse(answer->body)["rows"][3]["time"].get<std::string>()
                      : std::string("(no answer)");
    }

    RecordedStates display;
    BoardProcess::Clock::time_point now = BoardProcess::Clock::now();
};

TEST_F(BoardProcessTest, ServesWhatItIsFedAsAnUnprivilegedProcessAndEndsWithItsKeeper) {
    long pid = 0;
    {
        BoardProcess board(Settings(), &display);
        ASSERT_TRUE(board.StartAndWait(5000ms)) << board.State();
        EXPECT_THAT(display.states.back(), StartsWith("web board: serving on http://127.0.0.1:"));
        pid = board.ProcessId();
        ASSERT_TRUE(TickUntil(
            board, [&] { return TimeServed(board.Url()) == "58.12"; }, 0ms, "58.12"));
        if (::geteuid() == 0) {
            const std::string uid = StatusLine(pid, "Uid:");
            EXPECT_THAT(uid, Not(HasSubstr("\t0\t"))) << "root given up: " << uid;
            EXPECT_THAT(StatusLine(pid, "Groups:"), Not(HasSubstr(" 0"))) << "no root group";
        }
    }
    EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0) << "the board went with its keeper";
}

TEST_F(BoardProcessTest, AKilledBoardIsStartedAgainAfterItsPauseWhereThePagesLook) {
    BoardProcess board(Settings(), &display);
    ASSERT_TRUE(board.StartAndWait(5000ms));
    const std::string url = board.Url();
    const long first = board.ProcessId();
    ASSERT_EQ(::kill(static_cast<pid_t>(first), SIGKILL), 0);
    ASSERT_TRUE(TickUntil(board, [&] { return !board.Serving(); }));
    EXPECT_THAT(board.State(), StartsWith("web board: stopped: the board's process ended by "
                                          "signal 9"));
    EXPECT_THAT(board.State(), HasSubstr("starting it again in 1 s"));
    // Not before its pause.
    board.Tick([] { return BoardWith("x"); }, now + 900ms);
    EXPECT_EQ(board.ProcessId(), 0);
    now += 1000ms;
    ASSERT_TRUE(TickUntil(
        board, [&] { return board.Serving(); }, 0ms, "31.00"));
    EXPECT_NE(board.ProcessId(), first);
    EXPECT_EQ(board.Url(), url) << "port 0 chose a port once; the board comes back on it";
    EXPECT_TRUE(TickUntil(
        board, [&] { return TimeServed(url) == "31.00"; }, 0ms, "31.00"));
}

// A board that hangs is not heard from: the capture's ticks go on, boards that do not fit
// are dropped, and once it has been silent too long it is ended and started again.
TEST_F(BoardProcessTest, AHungBoardNeverHoldsUpATickAndIsReplacedAfterItsSilence) {
    BoardProcess board(Settings(), &display);
    ASSERT_TRUE(board.StartAndWait(5000ms));
    const long hung = board.ProcessId();
    ASSERT_EQ(::kill(static_cast<pid_t>(hung), SIGSTOP), 0);
    // Boards of 60 KB, each different, fill what its input holds within a few ticks.
    int tick = 0;
    for (; tick < 40; ++tick) {
        now += 10ms;
        board.Tick([&] { return std::string(60000, 'a' + tick % 26) + std::to_string(tick); }, now);
    }
    EXPECT_GT(board.DroppedBoards(), 0) << "a full input drops boards, never waits";
    EXPECT_EQ(board.ProcessId(), hung) << "within its silence limit it is left alone";
    ASSERT_TRUE(TickUntil(
        board, [&] { return !board.Serving(); }, 500ms));
    EXPECT_THAT(board.State(), HasSubstr("it stopped answering for 2 s and was ended"));
    now += 1000ms;
    ASSERT_TRUE(TickUntil(
        board, [&] { return board.Serving(); }, 0ms, "32.00"));
    EXPECT_NE(board.ProcessId(), hung);
    EXPECT_TRUE(TickUntil(
        board, [&] { return TimeServed(board.Url()) == "32.00"; }, 0ms, "32.00"));
}

TEST_F(BoardProcessTest, ABoardThatCannotBeMadeIsSaidOnceAndTheNextIsPassedOn) {
    BoardProcess board(Settings(), &display);
    ASSERT_TRUE(board.StartAndWait(5000ms));
    const size_t shown = display.states.size();
    for (int i = 0; i < 3; ++i) {
        EXPECT_NO_THROW(
            board.Tick([]() -> std::string { throw std::runtime_error("bad byte"); }, now));
    }
    ASSERT_EQ(display.states.size(), shown + 1);
    EXPECT_EQ(display.states.back(), "web board: a board could not be passed on: bad byte");
    EXPECT_TRUE(TickUntil(
        board, [&] { return TimeServed(board.Url()) == "33.00"; }, 0ms, "33.00"));
}

TEST_F(BoardProcessTest, ABoardThatCannotStartOrServeSaysWhyAndIsTriedAgainLessOften) {
    BoardProcess::Settings missing = Settings();
    missing.program = "/nonexistent/ares-capture-board";
    BoardProcess absent(missing, &display);
    EXPECT_FALSE(absent.StartAndWait(5000ms));
    EXPECT_EQ(absent.State(),
              "web board: stopped: cannot start /nonexistent/ares-capture-board: No such file or "
              "directory; starting it again in 1 s");

    BoardProcess::Settings elsewhere = Settings();
    elsewhere.listen = ListenAddress{"192.0.2.1", 18998};  // never this machine's
    BoardProcess board(elsewhere, &display);
    EXPECT_FALSE(board.StartAndWait(5000ms));
    EXPECT_THAT(board.State(),
                StartsWith("web board: stopped: Cannot serve the web board on 192.0.2.1:18998: "
                           "Cannot assign requested address"));
    EXPECT_THAT(board.State(), HasSubstr("starting it again in 1 s"));
    // Each start that fails doubles the pause.
    const auto stopped = BoardProcess::Clock::now();
    now = stopped + 1000ms;
    ASSERT_TRUE(
        TickUntil(board, [&] { return board.State().find("again in 2 s") != std::string::npos; }));
}

}  // namespace
}  // namespace ares::testing
