// ares-capture-cli capture killed with SIGKILL while a meet streams in over a pseudo-terminal:
// every row committed before the kill is intact and in order, no row is half there, the
// database is sound, and the log holds every byte the capture read (it is written before
// the bytes are decoded, so no stored time is missing from it).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FaultTools.h"
#include "app/simulator/ComPortLink.h"
#include "platform/PseudoTerminal.h"
#include "store/ResultsSchema.h"
#include "support/ConsoleMessages.h"
#include "support/ResultsRows.h"
#include "support/TempDriveMap.h"

extern char** environ;

namespace ares::testing {
namespace {

namespace fs = std::filesystem;

// The meet as sent: its bytes, and for each lane message the row it must give and where it
// ends in the bytes.
struct SentMeet {
    std::string bytes;
    std::vector<StoredRow> rows;
    std::vector<size_t> laneEnds;

    void Add(const std::string& message, const StoredRow* row) {
        bytes += message;
        if (row != nullptr) {
            rows.push_back(*row);
            laneEnds.push_back(bytes.size());
        }
    }

    // Lane messages complete within the first `length` bytes.
    size_t LanesWithin(size_t length) const {
        size_t count = 0;
        while (count < laneEnds.size() && laneEnds[count] <= length) ++count;
        return count;
    }
};

SentMeet MakeMeet(int heats) {
    SentMeet meet;
    for (int h = 1; h <= heats; ++h) {
        const int event = 1 + h / 4;
        const int heat = 1 + h % 4;
        char event3[4];
        char heat2[3];
        std::snprintf(event3, sizeof event3, "%3d", event);
        std::snprintf(heat2, sizeof heat2, "%2d", heat % 100);
        meet.Add(Heading("S", event3, heat2), nullptr);
        const StoredRow start{"KILL",         "1", "S", "T", double(event), double(heat), 0, 0,
                              "    0:00.00 ", " 1"};
        meet.Add(Lane("0", " 0", "    0:00.00 "), &start);
        meet.Add(Heading("A", event3, heat2), nullptr);
        for (int lane = 1; lane <= 8; ++lane) {
            char time[13];
            std::snprintf(time, sizeof time, "%8d.%02d ", 25 + lane, h % 100);
            const StoredRow row{"KILL",       "1",          "A", "T",  double(event),
                                double(heat), double(lane), 1,   time, " 1"};
            meet.Add(Lane(std::to_string(lane), " 1", time), &row);
        }
    }
    return meet;
}

// The data lines of a log joined again; a last line cut short by the kill counts as well.
std::string LoggedStream(const std::string& log) {
    std::string stream;
    size_t at = 0;
    while (at < log.size()) {
        const size_t end = log.find("\r\n", at);
        stream.append(log, at, (end == std::string::npos ? log.size() : end) - at);
        if (end == std::string::npos) break;
        at = end + 2;
    }
    return stream;
}

// The stream without its last data line: what earlier polls read, and so handled whole.
size_t BeforeLastLine(const std::string& log) {
    const size_t lastEnd = log.rfind("\r\n", log.size() >= 3 ? log.size() - 3 : 0);
    return lastEnd == std::string::npos ? 0 : LoggedStream(log.substr(0, lastEnd + 2)).size();
}

TEST(KillMidStream, CommittedRowsAndLoggedBytesSurviveSigkill) {
    TempDriveMap map;  // XDG_DATA_HOME for the child too
    const fs::path database = map.DataHome() / "results.db";
    CreateResultsDatabase(database);
    PseudoTerminal console;
    simulator::ComPortLink com6(map.Drives(), 6, console.SlavePath());
    const SentMeet meet = MakeMeet(1000);

    std::vector<std::string> args{ARES_CLI, "capture", "--db", database.string(), "--meet",
                                  "KILL",   "--port",  "6",    "--log",           "--store"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t capture = -1;
    ASSERT_EQ(posix_spawn(&capture, argv[0], nullptr, nullptr, argv.data(), environ), 0);

    // The meet streams in; once rows are being committed, the capture is killed mid-stream.
    std::mt19937 random(11);
    size_t sent = 0;
    size_t rowsSeenBeforeKill = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (sent < meet.bytes.size() && std::chrono::steady_clock::now() < deadline) {
        const size_t size = std::min(meet.bytes.size() - sent, size_t(1 + random() % 200));
        ASSERT_EQ(::write(console.Master(), meet.bytes.data() + sent, size), ssize_t(size));
        sent += size;
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 8));
        rowsSeenBeforeKill = ReadStoredRows(database).size();
        if (rowsSeenBeforeKill >= 60) break;
    }
    ASSERT_GE(rowsSeenBeforeKill, 60u) << "the capture stored too little before the deadline";
    ASSERT_LT(sent, meet.bytes.size()) << "the kill must come mid-stream";
    ::kill(capture, SIGKILL);
    int status = 0;
    ::waitpid(capture, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    EXPECT_EQ(IntegrityCheck(database), "ok");
    const std::string log = ReadFile(map.C() / "tmp" / "ares.log");
    const std::string logged = LoggedStream(log);
    ASSERT_LE(logged.size(), sent);
    EXPECT_EQ(logged, meet.bytes.substr(0, logged.size()))
        << "the log holds the bytes read, as sent";

    const auto rows = ReadStoredRows(database);
    EXPECT_GE(rows.size(), rowsSeenBeforeKill) << "a committed row was lost";
    EXPECT_GE(rows.size(), meet.LanesWithin(BeforeLastLine(log)))
        << "every poll before the last was stored whole";
    EXPECT_LE(rows.size(), meet.LanesWithin(logged.size()))
        << "no stored time is missing from the log";
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i], meet.rows[i]) << "row " << i << " of " << rows.size();
    }
}

}  // namespace
}  // namespace ares::testing
