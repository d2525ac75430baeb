// The Windows build's ares-capture-cli.exe under Wine: a simulated meet written in random
// chunks to a pseudo-terminal that is COM5 of the Wine prefix, captured with --log --store
// into SQLite and, through Wine's ODBC bridge, into the host's SQLite ODBC driver. The rows
// are those the Linux build stores for the same meet, the log holds exactly the bytes sent.
// Built when the configuration names the Windows program (ARES_WINDOWS_CLI, tools/test).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/simulator/MeetGenerator.h"
#include "platform/PseudoTerminal.h"
#include "store/ResultsSchema.h"
#include "support/CaptureProcess.h"
#include "support/ResultsRows.h"
#include "support/TempDriveMap.h"

namespace ares {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::StoredRow;

// A host path as the Windows program names it: drive Z: is the host's root under Wine.
std::string WinePath(const fs::path& host) {
    std::string path = "Z:" + host.string();
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

class WindowsCaptureUnderWine : public ::testing::Test {
protected:
    void SetUp() override {
        const char* prefix = std::getenv("WINEPREFIX");
        ASSERT_NE(prefix, nullptr) << "WINEPREFIX names the throwaway prefix of the test run";
        m_prefix = prefix;
        m_com5 = m_prefix / "dosdevices" / "com5";
        m_log = m_prefix / "drive_c" / "tmp" / "ares.log";
        std::error_code ignored;
        fs::remove(m_com5, ignored);
        fs::create_symlink(m_console.SlavePath(), m_com5);
        fs::remove(m_log, ignored);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove(m_com5, ignored);
    }

    // Runs the capture on `database` (a path the Windows program is given) while the meet is
    // sent, and ends it as Ctrl+C does once everything was read.
    void CaptureMeet(const std::string& database, const simulator::Meet& meet) {
        const fs::path output = m_map.DataHome() / "capture.out";
        ChildProcess capture({ARES_WINE, ARES_WINDOWS_CLI, "capture", "--db", database, "--meet",
                              "WINE", "--port", "5", "--log", "--store"},
                             {}, output);
        ASSERT_TRUE(capture.Started());
        // Wine takes seconds to start: the meet is sent once the port is open.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (testing::ReadFile(output).find("Opening COM5") == std::string::npos) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << "the capture did not open COM5:\n"
                << testing::ReadFile(output);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        testing::SendInRandomChunks(m_console, meet.stream.Bytes());
        EXPECT_EQ(capture.Interrupt(), 0) << testing::ReadFile(output);
    }

    // The database holds exactly the rows the meet leaves, in order.
    static void ExpectRowsOf(const simulator::Meet& meet, const fs::path& database) {
        std::vector<StoredRow> expected;
        for (const auto& result : meet.stream.RowsKept()) {
            expected.push_back(testing::RowOf(result, "WINE"));
        }
        const auto stored = testing::ReadStoredRows(database);
        ASSERT_EQ(stored.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(stored[i], expected[i]) << "row " << i;
        }
    }

    testing::TempDriveMap m_map;
    PseudoTerminal m_console;
    fs::path m_prefix, m_com5, m_log;
};

TEST_F(WindowsCaptureUnderWine, StoresTheMeetInSqliteAndLogsExactlyTheBytesSent) {
    const fs::path database = m_map.DataHome() / "results.db";
    CreateResultsDatabase(database);
    const auto meet = simulator::GenerateMeet({173, 2, simulator::LineNoise::Realistic});
    CaptureMeet(WinePath(database), meet);
    ExpectRowsOf(meet, database);
    EXPECT_EQ(testing::ReceivedStream(testing::ReadFile(m_log)), meet.stream.Bytes());
}

TEST_F(WindowsCaptureUnderWine, StoresTheMeetThroughWinesOdbcBridgeInTheHostsDriver) {
    ::setenv("ODBCSYSINI", ARES_TEST_ODBC_DIR, 1);
    const fs::path database = m_map.DataHome() / "results.db";
    CreateResultsDatabase(database);
    const fs::path connectionFile = m_map.DataHome() / "results.odbc";
    std::ofstream(connectionFile) << "Driver={SQLite3};Database=" << database.string() << "\n";
    const auto meet = simulator::GenerateMeet({20261216, 2});
    CaptureMeet(WinePath(connectionFile), meet);
    ExpectRowsOf(meet, database);
}

// find-console on the Windows program: the Win32 listener opens COM5 for reading, judges the
// keep-alives' eighth bit and writes nothing. (Wine lists only the COM ports it set up itself,
// so the port is named with --port.)
TEST_F(WindowsCaptureUnderWine, FindConsoleNamesASevenBitConsoleOnComFiveAndWritesNothing) {
    const std::string keepAlive{"\x81\x12\x39\x14\xd4\x50\x84", 7};  // even parity in bit 8
    std::atomic<bool> sending{true};
    std::thread console([&] {
        while (sending) {
            const ssize_t written = ::write(m_console.Master(), keepAlive.data(), keepAlive.size());
            (void)written;  // a line nobody reads fills up
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    });
    const fs::path output = m_map.DataHome() / "find-console.out";
    ChildProcess finder(
        {ARES_WINE, ARES_WINDOWS_CLI, "find-console", "--port", "5", "--listen", "3"}, {}, output);
    ASSERT_TRUE(finder.Started());
    const int status = finder.Wait();
    sending = false;
    console.join();

    const std::string said = testing::ReadFile(output);
    EXPECT_EQ(status, 0) << said;
    EXPECT_NE(said.find("COM5: the console, at 9600,E,7,1 ("), std::string::npos) << said;
    EXPECT_NE(said.find("The console is on COM5 at 9600,E,7,1."), std::string::npos) << said;
    char written;
    EXPECT_EQ(::read(m_console.Master(), &written, 1), -1) << "a byte was written to the line";
}

}  // namespace
}  // namespace ares
