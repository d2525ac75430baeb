// Two timing desks capture two meets into one server at once, while the meet software reads.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../StoreTestSupport.h"
#include "PgTestServer.h"
#include "app/simulator/MeetGenerator.h"
#include "store/PostgresSchema.h"
#include "support/ConsoleOracle.h"
#include "support/TempDriveMap.h"

extern char** environ;

namespace ares {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::AllFields;
using testing::Fields;
using testing::PgClient;
using testing::PgScratchSchema;
using testing::RowFields;

// A program of ours run as its own process, with its own data home; killed if the test
// leaves before it ended.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& args, const fs::path& dataHome,
                 const fs::path& output) {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::strncmp(*entry, "XDG_DATA_HOME=", 14) != 0) environment.emplace_back(*entry);
        }
        environment.push_back("XDG_DATA_HOME=" + dataHome.string());
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<std::string> argsCopy = args;
        std::vector<char*> argv;
        for (std::string& arg : argsCopy) argv.push_back(arg.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
    }

    ~ChildProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // SIGTERM, then the exit status (-1 when it did not exit normally).
    int Stop() {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
};

void Nap() {
    ::poll(nullptr, 0, 50);
}

struct Desk {
    std::string meetCode;
    uint32_t seed;
    std::vector<RowFields> allRows;   // every row the desk appends, in order
    std::vector<RowFields> keptRows;  // what stays after the heats swum again were cleared
};

// The row a desk stores for a lane message, by the tests' own reading of the fields.
TimeRow RowOf(const AresResult& result, const std::string& meetCode) {
    using testing::NumericValueOf;
    using testing::StoredTextOf;
    return TimeRow{meetCode,
                   StoredTextOf(result.messageType),
                   StoredTextOf(result.kindOfTime),
                   StoredTextOf(result.timeType),
                   NumericValueOf(result.eventText),
                   NumericValueOf(result.heatText),
                   NumericValueOf(result.laneText),
                   NumericValueOf(result.lapText),
                   StoredTextOf(result.laneTime),
                   StoredTextOf(result.position)};
}

constexpr int kEvents = 3;

// A meet of three events in which at least one heat is stopped and swum again, so that the
// desk clears a heat while the other desk has rows of the same event and heat.
Desk MakeDesk(const std::string& meetCode, uint32_t firstSeed) {
    for (uint32_t seed = firstSeed;; ++seed) {
        const simulator::Meet meet = simulator::GenerateMeet({seed, kEvents});
        if (meet.heatsSwumAgain == 0) continue;
        Desk desk{meetCode, seed, {}, {}};
        for (const AresResult& row : meet.stream.ExpectedRows()) {
            desk.allRows.push_back(Fields(RowOf(row, meetCode)));
        }
        for (const AresResult& row : meet.stream.RowsKept()) {
            desk.keptRows.push_back(Fields(RowOf(row, meetCode)));
        }
        return desk;
    }
}

std::vector<RowFields> RowsOfMeet(const std::vector<TimeRow>& rows, const std::string& meet) {
    std::vector<RowFields> out;
    for (const TimeRow& row : rows) {
        if (row.meetCode == meet) out.push_back(Fields(row));
    }
    return out;
}

TEST(PgTwoDesks, EveryRowArrivesOnceAndEachDeskClearsOnlyItsOwnMeet) {
    ARES_SKIP_WITHOUT_TEST_SERVER();
    testing::TempDriveMap folder;
    PgScratchSchema schema;
    const fs::path connectionFile = folder.DataHome() / "meet.pg";
    CreatePostgresResultsDatabase(connectionFile, schema.ConnectionString());

    // Both pools swim the same programme, so each clears heats whose event and heat numbers
    // the other desk has rows of at about the same time.
    const std::vector<Desk> desks{MakeDesk("POOL-A", 1), MakeDesk("POOL-B", 1)};
    std::set<RowFields> anyRow;
    for (const Desk& desk : desks) anyRow.insert(desk.allRows.begin(), desk.allRows.end());

    // The meet software reads the table over and over while the desks write.
    std::atomic<bool> stopReading{false};
    std::atomic<int> reads{0};
    std::vector<std::string> strangeRows;
    std::thread reader([&] {
        PgClient meetSoftware(schema.ConnectionString());
        while (!stopReading) {
            for (const TimeRow& row : meetSoftware.TimeRows()) {
                if (anyRow.count(Fields(row)) == 0) {
                    strangeRows.push_back(::testing::PrintToString(Fields(row)));
                }
            }
            ++reads;
        }
    });

    std::vector<std::unique_ptr<ChildProcess>> consoles;
    std::vector<std::unique_ptr<ChildProcess>> captures;
    for (size_t i = 0; i < desks.size(); ++i) {
        const fs::path home = folder.DataHome() / ("desk" + std::to_string(i));
        fs::create_directories(home);
        consoles.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{ARES_CAPTURE_CLI, "simulate", "--pty", "--link", "3",
                                     "--speed", "0", "--seed", std::to_string(desks[i].seed),
                                     "--events", std::to_string(kEvents), "--keep-open"},
            home, home / "console.out"));
        // The capture opens COM3 once the console has made it.
        const fs::path com3 = home / "ares-capture" / "dosdevices" / "com3";
        const auto linked = Clock::now() + std::chrono::seconds(10);
        while (!fs::is_symlink(fs::symlink_status(com3)) && Clock::now() < linked) Nap();
        ASSERT_TRUE(fs::is_symlink(fs::symlink_status(com3)))
            << testing::ReadFile(home / "console.out");
        captures.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{ARES_CAPTURE_CLI, "capture", "--db", connectionFile.string(),
                                     "--meet", desks[i].meetCode, "--port", "3", "--store"},
            home, home / "capture.out"));
    }

    // Done when each meet holds exactly its kept rows: the last row of a meet is written
    // after every clear of that meet.
    PgClient check(schema.ConnectionString());
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    auto allThere = [&] {
        const std::vector<TimeRow> rows = check.TimeRows();
        for (const Desk& desk : desks) {
            if (RowsOfMeet(rows, desk.meetCode) != desk.keptRows) return false;
        }
        return true;
    };
    while (!allThere() && Clock::now() < deadline) Nap();

    for (size_t i = 0; i < desks.size(); ++i) {
        const fs::path home = folder.DataHome() / ("desk" + std::to_string(i));
        EXPECT_EQ(captures[i]->Stop(), 0) << testing::ReadFile(home / "capture.out");
        consoles[i]->Stop();
    }
    stopReading = true;
    reader.join();

    const std::vector<TimeRow> rows = check.TimeRows();
    for (const Desk& desk : desks) {
        EXPECT_EQ(RowsOfMeet(rows, desk.meetCode), desk.keptRows) << desk.meetCode;
        EXPECT_LT(desk.keptRows.size(), desk.allRows.size()) << "no heat of the meet was cleared";
    }
    EXPECT_EQ(rows.size(), desks[0].keptRows.size() + desks[1].keptRows.size());
    EXPECT_GT(reads, 0);
    EXPECT_THAT(strangeRows, ::testing::IsEmpty()) << "the reader saw a row no desk wrote";
}

}  // namespace
}  // namespace ares
