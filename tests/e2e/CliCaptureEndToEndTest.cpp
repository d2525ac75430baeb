// ares-capture-cli capture on a pseudo-terminal made COM port 5, fed a simulated meet in
// chunks of random size: the rows stored are exactly the rows the meet should leave, and the
// communications log holds exactly the bytes sent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/simulator/ComPortLink.h"
#include "app/simulator/LineParity.h"
#include "app/simulator/MeetGenerator.h"
#include "platform/LineSettings.h"
#include "platform/PseudoTerminal.h"
#include "store/ResultsSchema.h"
#include "support/CaptureProcess.h"
#include "support/ConsoleOracle.h"
#include "support/LineSettingsText.h"
#include "support/ResultsRows.h"
#include "support/TempDriveMap.h"

extern char** environ;

namespace ares {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::LineSettingsOf;
using testing::ReceivedStream;
using testing::RowOf;
using testing::SendInRandomChunks;
using testing::StoredRow;

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(got));
    return text;
}

// Captures the meet through the command-line program with times stored and the log written,
// then replays the log into a second database: the rows of both are exactly the meet's.
void CaptureAndReplayExactly(const simulator::Meet& meet) {
    testing::TempDriveMap map;  // XDG_DATA_HOME for the child too
    const fs::path database = map.DataHome() / "results.db";
    CreateResultsDatabase(database);
    PseudoTerminal console;
    simulator::ComPortLink com5(map.Drives(), 5, console.SlavePath());
    const std::string bytes = meet.stream.Bytes();
    ASSERT_GT(meet.stream.ExpectedRows().size(), 20u);

    ChildProcess capture({ARES_CLI, "capture", "--db", database.string(), "--meet", "E2E", "--port",
                          "5", "--log", "--store"});
    ASSERT_TRUE(capture.Started());
    SendInRandomChunks(console, bytes);
    ASSERT_EQ(capture.Terminate(), 0);

    std::vector<StoredRow> expected;
    for (const auto& row : meet.stream.RowsKept()) expected.push_back(RowOf(row, "E2E"));
    const auto stored = testing::ReadStoredRows(database);
    ASSERT_EQ(stored.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(stored[i], expected[i]) << "row " << i;

    EXPECT_EQ(ReceivedStream(testing::ReadFile(map.C() / "tmp" / "ares.log")), bytes);

    // The log replays into a second database: every lane time again, without a meet code;
    // its heat clears carry no meet code and so delete nothing there.
    const fs::path replayed = map.DataHome() / "replayed.db";
    CreateResultsDatabase(replayed);
    ChildProcess replay({ARES_CLI, "replay", "--db", replayed.string(), "--store",
                         (map.C() / "tmp" / "ares.log").string()});
    ASSERT_TRUE(replay.Started());
    ASSERT_EQ(replay.Wait(), 0);
    const auto again = testing::ReadStoredRows(replayed);
    ASSERT_EQ(again.size(), meet.stream.ExpectedRows().size());
    for (size_t i = 0; i < again.size(); ++i) {
        StoredRow row = RowOf(meet.stream.ExpectedRows()[i], "");
        row.meetCode.reset();
        ASSERT_EQ(again[i], row) << "row " << i;
    }
}

// A line with the noise real lines have: here stray bytes at the end, and a 22-byte lane
// message in place of a split's; a heat swum again.
TEST(CliCaptureEndToEnd, StoresExactlyTheMeetsRowsAndLogsExactlyTheBytesSent) {
    CaptureAndReplayExactly(
        simulator::GenerateMeet({20261704, 3, simulator::LineNoise::Realistic}));
}

// The harsh line damages headings: the lane messages after them must not be stored under the
// heading before.
TEST(CliCaptureEndToEnd, StoresOnlyWhatTheLaneRuleKeepsFromAHarshLine) {
    const auto meet = simulator::GenerateMeet({20261212, 3, simulator::LineNoise::Harsh});
    ASSERT_GT(meet.stream.LanesWithoutHeading(), 0u);
    CaptureAndReplayExactly(meet);
}

// A console sending 7 data bits with even parity: at 9600,E,7,1 the capture stores what the
// replay of the same meet at 7 bits stores; at the default 8 bits nothing is framed, and the
// operator is told once which settings to choose.
TEST(CliCaptureEndToEnd, SevenBitConsoleIsCapturedAtItsSettingsAndToldAtEightBits) {
    const auto meet = simulator::GenerateMeet({12, 2, simulator::LineNoise::Realistic});
    const std::string bytes = meet.stream.Bytes();
    const std::string onTheLine = simulator::OnTheLine(bytes, LineSettingsOf("9600,E,7,1"));
    ASSERT_NE(onTheLine, bytes);

    std::vector<StoredRow> expected;
    for (const auto& row : meet.stream.RowsKept()) expected.push_back(RowOf(row, "E71"));

    for (const bool sevenBits : {true, false}) {
        SCOPED_TRACE(sevenBits ? "--line 9600,E,7,1" : "default line settings");
        testing::TempDriveMap map;
        const fs::path database = map.DataHome() / "results.db";
        CreateResultsDatabase(database);
        PseudoTerminal console;
        simulator::ComPortLink com5(map.Drives(), 5, console.SlavePath());
        std::vector<std::string> args{ARES_CLI, "capture", "--db", database.string(), "--meet",
                                      "E71",    "--port",  "5",    "--store"};
        if (sevenBits) {
            args.push_back("--line");
            args.push_back("9600,E,7,1");
        }
        const fs::path errors = map.DataHome() / "stderr.txt";
        const int errorFile = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(errorFile, 0);
        const int savedStderr = ::dup(STDERR_FILENO);
        ::dup2(errorFile, STDERR_FILENO);  // the child inherits it
        ChildProcess capture(args);
        ::dup2(savedStderr, STDERR_FILENO);
        ::close(savedStderr);
        ::close(errorFile);
        ASSERT_TRUE(capture.Started());
        SendInRandomChunks(console, onTheLine);
        ASSERT_EQ(capture.Terminate(), 0);

        const int in = ::open(errors.c_str(), O_RDONLY);
        const std::string told = ReadAll(in);
        ::close(in);
        const auto stored = testing::ReadStoredRows(database);
        if (sevenBits) {
            EXPECT_EQ(stored, expected);
            EXPECT_EQ(told.find("parity"), std::string::npos) << told;
        } else {
            EXPECT_TRUE(stored.empty());
            const size_t first = told.find("7 data bits with even parity");
            ASSERT_NE(first, std::string::npos) << told;
            EXPECT_EQ(told.find("7 data bits with even parity", first + 1), std::string::npos)
                << "told once";
            EXPECT_NE(told.find("--line 9600,E,7,1"), std::string::npos);
        }
    }
}

// Bad arguments are refused before the program makes anything: neither its drive map in the
// data home nor a file in the working folder, where a relative --db path leads.
TEST(CliCaptureEndToEnd, BadArgumentsAreRefusedBeforeAnythingOpens) {
    testing::TempDriveMap scratch;  // only its folder and its clean-up are used
    const fs::path dataHome = scratch.DataHome() / "home";
    const fs::path work = scratch.DataHome() / "work";
    fs::create_directories(dataHome);
    fs::create_directories(work);
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);  // the scratch map restores it
    for (std::vector<std::string> args :
         {std::vector<std::string>{ARES_CLI, "capture", "--meet", "M"},
          std::vector<std::string>{ARES_CLI, "capture", "--db", "x.db", "--meet", "M", "--port",
                                   "0"},
          std::vector<std::string>{ARES_CLI, "replay", "--db", "x.db"},
          std::vector<std::string>{ARES_CLI, "capture", "--db", "x.db", "--meet", "M", "--line",
                                   "9600,E,9,1"},
          std::vector<std::string>{ARES_CLI, "bogus"}}) {
        ChildProcess child(args, work);
        ASSERT_TRUE(child.Started());
        EXPECT_EQ(child.Wait(), 2) << args[1];
    }
    EXPECT_TRUE(fs::is_empty(work)) << "nothing made in the working folder";
    EXPECT_TRUE(fs::is_empty(dataHome)) << "no drive map laid out";

    // Good arguments do make things there, so the checks above look in the right places:
    // init-db the database in the working folder, a replay the drive map in the data home.
    ChildProcess init({ARES_CLI, "init-db", "x.db"}, work);
    ASSERT_TRUE(init.Started());
    EXPECT_EQ(init.Wait(), 0);
    EXPECT_TRUE(fs::is_regular_file(work / "x.db"));
    ChildProcess replay({ARES_CLI, "replay", "--db", "x.db", "missing.log"}, work);
    ASSERT_TRUE(replay.Started());
    EXPECT_EQ(replay.Wait(), 1) << "the log is missing";
    EXPECT_FALSE(fs::is_empty(dataHome));
}

}  // namespace
}  // namespace ares
