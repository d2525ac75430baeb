// ares-capture-cli capture --board-listen on a pseudo-terminal made COM port 5, fed a
// simulated meet, while its board's process is killed, flooded, held up by slow connections
// and hung: the rows stored are exactly the meet's, the capture's memory does not move with
// the board's load, and the board comes back by itself each time. Loopback only; every wait is
// bounded.
#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/simulator/ComPortLink.h"
#include "app/simulator/ConsoleMessages.h"
#include "app/simulator/MeetGenerator.h"
#include "platform/PseudoTerminal.h"
#include "store/ResultsSchema.h"
#include "support/BoardStateLines.h"
#include "support/CaptureProcess.h"
#include "support/ResultsRows.h"
#include "support/TempDriveMap.h"
#include "webboard/HttpProbe.h"

namespace ares::testing {
namespace {

namespace fs = std::filesystem;

// A line of /proc/PID/status after its name ("PPid:", "VmRSS:").
std::string StatusOf(long pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(name, 0) == 0) return line.substr(name.size());
    }
    return {};
}

long ResidentKib(long pid) {
    return std::atol(StatusOf(pid, "VmRSS:").c_str());
}

// The capture started by this test, and its board's process: a child of the capture.
struct CaptureAndBoard {
    long capture = 0;
    long board = 0;
};

CaptureAndBoard FindCaptureAndBoard() {
    CaptureAndBoard found;
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) return found;
    std::vector<long> pids;
    while (const dirent* entry = ::readdir(processes)) {
        const long pid = std::atol(entry->d_name);
        if (pid > 0) pids.push_back(pid);
    }
    ::closedir(processes);
    for (const long pid : pids) {
        if (std::atol(StatusOf(pid, "PPid:").c_str()) == ::getpid() &&
            StatusOf(pid, "Name:").find("ares-capture-cl") != std::string::npos) {
            found.capture = pid;
        }
    }
    for (const long pid : pids) {
        if (found.capture != 0 && std::atol(StatusOf(pid, "PPid:").c_str()) == found.capture &&
            StatusOf(pid, "Name:").find("ares-capture-bo") != std::string::npos &&
            StatusOf(pid, "State:").find("Z") == std::string::npos) {
            found.board = pid;
        }
    }
    return found;
}

int PortOf(const std::string& url) {
    return std::atoi(url.c_str() + url.rfind(':') + 1);
}

bool HealthAnswers(int port) {
    HttpProbe probe(port, "127.0.9.9");
    probe.Send("GET /health HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    const auto answer = probe.Answer(1000ms);
    return answer && answer->status == 200;
}

TEST(CliBoardEndToEnd, ABoardKilledFloodedAndHungNeverTouchesTheCaptureAndComesBack) {
    TempDriveMap map;
    const fs::path database = map.DataHome() / "results.db";
    CreateResultsDatabase(database);
    PseudoTerminal console;
    simulator::ComPortLink com5(map.Drives(), 5, console.SlavePath());
    const auto meet = simulator::GenerateMeet({20261207, 3, simulator::LineNoise::Realistic});
    const std::string bytes = meet.stream.Bytes();
    const size_t third = bytes.size() / 3;

    const fs::path output = map.DataHome() / "capture.out";
    ChildProcess capture({ARES_CLI, "capture", "--db", database.string(), "--meet", "WEB", "--port",
                          "5", "--store", "--board-listen", "0"},
                         {}, output);
    ASSERT_TRUE(capture.Started());
    ASSERT_TRUE(WaitFor([&] { return ServedOn(output).size() == 1; }, 10000ms));
    const std::string url = ServedOn(output).front();
    const int port = PortOf(url);
    CaptureAndBoard first;
    ASSERT_TRUE(WaitFor([&] { return (first = FindCaptureAndBoard()).board != 0; }, 5000ms));
    SendInRandomChunks(console, bytes.substr(0, third));
    const long startKib = ResidentKib(first.capture);

    // Killed: the capture goes on, and the board is back where the pages look.
    ASSERT_EQ(::kill(static_cast<pid_t>(first.board), SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return ServedOn(output).size() == 2; }, 10000ms));
    EXPECT_EQ(ServedOn(output).back(), url);
    CaptureAndBoard second;
    ASSERT_TRUE(WaitFor(
        [&] {
            second = FindCaptureAndBoard();
            return second.board != 0 && second.board != first.board;
        },
        5000ms));

    // A header flood and 400 slow connections while the meet goes on: the board answers, the
    // capture's memory stays where it was.
    std::vector<std::unique_ptr<HttpProbe>> attack;
    for (int i = 0; i < 8; ++i) {
        attack.push_back(std::make_unique<HttpProbe>(port, "127.0.5." + std::to_string(2 + i)));
        attack.back()->Send("GET / HTTP/1.1\r\nHost: localhost\r\n" + std::string(64 * 1024, 'x'));
    }
    for (int i = 0; i < 400; ++i) {
        attack.push_back(
            std::make_unique<HttpProbe>(port, "127.0.6." + std::to_string(2 + i / 20)));
        attack.back()->Send("G");
    }
    int unanswered = 0;
    long largestKib = startKib;
    std::thread meetGoesOn([&] { SendInRandomChunks(console, bytes.substr(third, third)); });
    for (int i = 0; i < 10; ++i) {
        if (!HealthAnswers(port)) ++unanswered;
        largestKib = std::max(largestKib, ResidentKib(second.capture));
        std::this_thread::sleep_for(200ms);
    }
    meetGoesOn.join();
    attack.clear();
    EXPECT_EQ(unanswered, 0) << "/health, each given a second";
    EXPECT_LT(largestKib - startKib, 8 * 1024)
        << "the capture grew by " << largestKib - startKib << " KiB";

    // Hung: not heard from for 5 s, it is ended and started again.
    ASSERT_EQ(::kill(static_cast<pid_t>(second.board), SIGSTOP), 0);
    SendInRandomChunks(console, bytes.substr(2 * third));
    ASSERT_TRUE(WaitFor([&] { return ServedOn(output).size() == 3; }, 20000ms));
    EXPECT_EQ(ServedOn(output).back(), url);
    EXPECT_TRUE(HealthAnswers(port));
    ASSERT_EQ(capture.Terminate(), 0);

    std::vector<StoredRow> expected;
    for (const auto& row : meet.stream.RowsKept()) expected.push_back(RowOf(row, "WEB"));
    EXPECT_EQ(ReadStoredRows(database), expected);
    std::ifstream said(output);
    const std::string text((std::istreambuf_iterator<char>(said)),
                           std::istreambuf_iterator<char>());
    EXPECT_THAT(text, ::testing::HasSubstr("web board: stopped: the board's process ended by "
                                           "signal 9"));
    EXPECT_THAT(text, ::testing::HasSubstr("it stopped answering for 5 s and was ended"));
}

// The meet software holds the database locked: the board's pages and its /health say how many
// times wait for the database, as the desk's status does, until the lock goes and they are
// stored.
TEST(CliBoardEndToEnd, TheBoardSaysTheTimesWaitingForTheDatabaseWhileTheyWait) {
    TempDriveMap map;
    const fs::path database = map.DataHome() / "results.db";
    CreateResultsDatabase(database);
    PseudoTerminal console;
    simulator::ComPortLink com5(map.Drives(), 5, console.SlavePath());
    const fs::path output = map.DataHome() / "capture.out";
    ChildProcess capture({ARES_CLI, "capture", "--db", database.string(), "--meet", "WAIT",
                          "--port", "5", "--store", "--board-listen", "0"},
                         {}, output);
    ASSERT_TRUE(capture.Started());
    ASSERT_TRUE(WaitFor([&] { return ServedOn(output).size() == 1; }, 10000ms));
    const int port = PortOf(ServedOn(output).front());
    const auto health = [&] {
        const auto answer = Ask(port, "/health");
        return answer ? answer->body : std::string();
    };
    EXPECT_EQ(health(), "ok\n");

    sqlite3* meetSoftware = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &meetSoftware), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(meetSoftware, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    simulator::Heading finish;
    finish.kindOfTime = simulator::kFinish;
    finish.event = 2;
    finish.heat = 1;
    finish.position = 1;
    std::string bytes = simulator::EncodeHeading(finish);
    for (int lane = 1; lane <= 3; ++lane) {
        bytes += simulator::EncodeLane({lane, 2, 6000 + lane, simulator::kPlainTimeFlag});
    }
    ASSERT_EQ(::write(console.Master(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
    EXPECT_TRUE(
        WaitFor([&] { return health() == "ok\n3 times waiting for the database\n"; }, 10000ms))
        << health();
    const auto board = Ask(port, "/board.json");
    ASSERT_TRUE(board);
    EXPECT_THAT(board->body, ::testing::HasSubstr("\"timesWaiting\":3"));

    ASSERT_EQ(sqlite3_exec(meetSoftware, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(meetSoftware);
    EXPECT_TRUE(WaitFor([&] { return health() == "ok\n"; }, 20000ms)) << health();
    ASSERT_EQ(capture.Terminate(), 0);
    EXPECT_EQ(ReadStoredRows(database).size(), 3u);
}

}  // namespace
}  // namespace ares::testing
