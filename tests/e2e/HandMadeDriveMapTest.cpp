// A newcomer's machine: the console's adapter linked by hand as a COM port before the
// program's first run, so dosdevices/ exists without the drive links c: and z:. Every host
// path given to ares-capture-cli must still reach its file, and init-db and capture must
// agree on it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/simulator/MeetGenerator.h"
#include "support/ConsoleOracle.h"
#include "support/ResultsRows.h"
#include "support/TempDriveMap.h"

extern char** environ;

namespace ares {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::StoredRow;

// ares-capture-cli run as a child process with its standard output and error in files;
// killed and reaped when the object goes.
class CliProcess {
public:
    CliProcess(const fs::path& outputs, std::vector<std::string> args)
        : m_out(outputs.string() + ".out"), m_err(outputs.string() + ".err") {
        args.insert(args.begin(), ARES_CLI);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&files, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        if (posix_spawn(&m_pid, argv[0], &files, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&files);
    }
    ~CliProcess() {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            Wait();
        }
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    // The exit status, or -1 when the process did not exit by itself.
    int Wait() {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int Terminate() {
        ::kill(m_pid, SIGTERM);
        return Wait();
    }
    std::string Out() const { return testing::ReadFile(m_out); }
    std::string Err() const { return testing::ReadFile(m_err); }

private:
    fs::path m_out, m_err;
    pid_t m_pid = -1;
    bool m_reaped = false;
};

// Runs one command to its end.
struct Finished {
    int status;
    std::string out, err;
};
Finished RunToEnd(const fs::path& outputs, std::vector<std::string> args) {
    CliProcess process(outputs, std::move(args));
    if (!process.Started()) return {-1, "", "could not start " ARES_CLI};
    const int status = process.Wait();
    return {status, process.Out(), process.Err()};
}

// Polls until the condition holds or the time is up; says whether it held.
bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds patience) {
    const auto deadline = Clock::now() + patience;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// A data home of its own for the child processes: XDG_DATA_HOME points into a scratch folder
// in which no drive map has been laid out, with dosdevices/ made by hand.
class HandMadeDriveMap : public ::testing::Test {
protected:
    void SetUp() override {
        m_dataHome = m_scratch.DataHome() / "newcomer";
        fs::create_directories(DosDevices());
        ::setenv("XDG_DATA_HOME", m_dataHome.c_str(), 1);  // the scratch map restores it
        fs::create_directories(m_scratch.DataHome() / "meets");
    }

    fs::path DosDevices() const { return m_dataHome / "ares-capture" / "dosdevices"; }
    fs::path Work(const std::string& name) const { return m_scratch.DataHome() / name; }

    testing::TempDriveMap m_scratch;  // only its folder and its clean-up are used
    fs::path m_dataHome;
};

// The row the capture must store for a result the simulator sent, its fields read apart from
// the capture's own code.
StoredRow RowOf(const AresResult& r, const std::string& meet) {
    return StoredRow{meet,
                     testing::StoredTextOf(r.messageType),
                     testing::StoredTextOf(r.kindOfTime),
                     testing::StoredTextOf(r.timeType),
                     testing::NumericValueOf(r.eventText),
                     testing::NumericValueOf(r.heatText),
                     testing::NumericValueOf(r.laneText),
                     testing::NumericValueOf(r.lapText),
                     testing::StoredTextOf(r.laneTime),
                     testing::StoredTextOf(r.position)};
}

TEST_F(HandMadeDriveMap, InitDbThenCaptureOnAHostPathStoresTheMeet) {
    // The console: a simulated meet on a pseudo-terminal, linked by hand as COM5.
    CliProcess console(Work("console"), {"simulate", "--pty", "--events", "1", "--seed", "4",
                                         "--speed", "0", "--keep-open"});
    ASSERT_TRUE(console.Started());
    std::string device;
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string out = console.Out();
            const size_t end = out.find('\n');
            if (end != std::string::npos) device = out.substr(0, end);
            return !device.empty();
        },
        std::chrono::seconds(20)))
        << console.Err();
    fs::create_symlink(device, DosDevices() / "com5");
    ASSERT_FALSE(fs::exists(fs::symlink_status(DosDevices() / "z:")));

    const fs::path database = Work("meets") / "meet.db";
    const Finished init = RunToEnd(Work("init"), {"init-db", database.string()});
    ASSERT_EQ(init.status, 0) << init.err;

    CliProcess capture(Work("capture"), {"capture", "--db", database.string(), "--meet", "NEWCOMER",
                                         "--port", "5", "--store"});
    ASSERT_TRUE(capture.Started());

    std::vector<StoredRow> expected;
    const auto meet = simulator::GenerateMeet({4, 1});
    for (const auto& row : meet.stream.RowsKept()) expected.push_back(RowOf(row, "NEWCOMER"));
    ASSERT_FALSE(expected.empty());
    const bool allStored = WaitFor([&] { return testing::ReadStoredRows(database) == expected; },
                                   std::chrono::seconds(30));
    EXPECT_EQ(capture.Terminate(), 0) << capture.Err();
    EXPECT_TRUE(allStored) << capture.Err();
    const auto stored = testing::ReadStoredRows(database);
    ASSERT_EQ(stored.size(), expected.size()) << capture.Err();
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(stored[i], expected[i]) << "row " << i;
    // The load's box shows the database on the z: the capture laid out (backslashes escaped),
    // and nothing else is reported.
    EXPECT_EQ(capture.Err().rfind("message: z:\\\\", 0), 0u) << capture.Err();
    EXPECT_EQ(capture.Err().find("ares-capture-cli:"), std::string::npos) << capture.Err();

    // The drives are laid out as a first run lays them out; the hand-made link stays.
    EXPECT_EQ(fs::read_symlink(DosDevices() / "c:"), fs::path("../drive_c"));
    EXPECT_EQ(fs::read_symlink(DosDevices() / "z:"), fs::path("/"));
    EXPECT_EQ(fs::read_symlink(DosDevices() / "com5"), fs::path(device));
}

// z: taken by something of the user's: host paths still reach their file, and the operator is
// told what stands at z: and where.
TEST_F(HandMadeDriveMap, HostPathsReachTheirFileWhateverStandsAtZ) {
    const fs::path stick = Work("stick");
    fs::create_directories(stick);
    const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> cases = {
        {"is a file", [](const fs::path& z) { std::ofstream(z) << "not a drive"; }},
        {"is a link to " + stick.string(),
         [&](const fs::path& z) { fs::create_directory_symlink(stick, z); }},
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        const fs::path z = DosDevices() / "z:";
        fs::remove(z);
        make(z);
        const fs::path database = Work("meets") / "results at z.db";
        fs::remove(database);
        ASSERT_EQ(RunToEnd(Work("init"), {"init-db", database.string()}).status, 0);

        const Finished check = RunToEnd(Work("check"), {"check-db", database.string()});
        EXPECT_EQ(check.status, 0) << check.err;
        EXPECT_EQ(check.out, database.string() + ": usable\n");
        EXPECT_NE(check.err.find(z.string() + " " + what), std::string::npos) << check.err;
        EXPECT_NE(check.err.find("left as it is"), std::string::npos) << check.err;
        EXPECT_TRUE(fs::exists(fs::symlink_status(z)));  // still the user's
    }
}

}  // namespace
}  // namespace ares
