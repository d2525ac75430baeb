// The Windows build's ares-capture-cli.exe under Wine: a simulated meet written in random
// chunks to a pseudo-terminal that is COM5 of the Wine prefix, captured with --log --store
// into SQLite and, through Wine's ODBC bridge, into the host's SQLite ODBC driver. The rows
// are those the Linux build stores for the same meet, the log holds exactly the bytes sent.
// With --board-listen, the web board's own Windows process serves the Linux side's requests
// and comes back when killed or hung. Built when the configuration names the Windows program
// (ARES_WINDOWS_CLI, tools/test).
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/simulator/MeetGenerator.h"
#include "platform/PseudoTerminal.h"
#include "store/ResultsSchema.h"
#include "support/BoardStateLines.h"
#include "support/CaptureProcess.h"
#include "support/ResultsRows.h"
#include "support/TempDriveMap.h"
#include "webboard/HttpProbe.h"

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

// The file's contents with every NUL (the separator of /proc's lists) made a line end.
std::string ProcText(const fs::path& file) {
    std::string text = testing::ReadFile(file);
    for (char& c : text) {
        if (c == '\0') c = '\n';
    }
    return text;
}

// The Linux process in which the board's Windows program runs in the prefix, 0 when none
// runs: its command line names the program, its environment the prefix (other Wine prefixes
// may be busy on the same machine).
long BoardProcessIn(const fs::path& prefix) {
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) return 0;
    long found = 0;
    while (const dirent* entry = ::readdir(processes)) {
        const long pid = std::atol(entry->d_name);
        if (pid <= 0) continue;
        const fs::path proc = fs::path("/proc") / entry->d_name;
        if (ProcText(proc / "cmdline").find("ares-capture-board.exe") == std::string::npos ||
            ProcText(proc / "environ").find("\nWINEPREFIX=" + prefix.string() + "\n") ==
                std::string::npos ||
            ProcText(proc / "stat").find(") Z ") != std::string::npos) {
            continue;
        }
        found = pid;
    }
    ::closedir(processes);
    return found;
}

// This machine's interface addresses, as a browser names them in Host: IPv4, and IPv6 in
// brackets (link-local ones left out: a browser adds their zone).
std::vector<std::string> HostAddresses() {
    std::vector<std::string> addresses;
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0) return addresses;
    for (const ifaddrs* i = interfaces; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr) continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (i->ifa_addr->sa_family == AF_INET) {
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, text,
                        sizeof text);
            addresses.push_back(text);
        } else if (i->ifa_addr->sa_family == AF_INET6) {
            const auto* ipv6 = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr);
            if (IN6_IS_ADDR_LINKLOCAL(&ipv6->sin6_addr)) continue;
            ::inet_ntop(AF_INET6, &ipv6->sin6_addr, text, sizeof text);
            addresses.push_back("[" + std::string(text) + "]");
        }
    }
    ::freeifaddrs(interfaces);
    return addresses;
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

// The board's process is the Windows program too: started beside the capture, it answers a
// Linux client over loopback with the board the capture hands it through a pipe. Killed, or
// hung (stopped), it is ended and started again on the same address with the board as it is,
// while every time is stored; and it ends with the capture.
TEST_F(WindowsCaptureUnderWine, ServesTheBoardFromItsOwnProcessWhichComesBackWhenKilledOrHung) {
    using namespace std::chrono_literals;
    const fs::path database = m_map.DataHome() / "results.db";
    CreateResultsDatabase(database);
    const auto meet = simulator::GenerateMeet({2212, 2});
    const std::string bytes = meet.stream.Bytes();
    const size_t third = bytes.size() / 3;
    const fs::path output = m_map.DataHome() / "capture.out";
    ChildProcess capture(
        {ARES_WINE, ARES_WINDOWS_CLI, "capture", "--db", WinePath(database), "--meet", "WINE",
         "--port", "5", "--store", "--board-listen", "127.0.0.1:0"},
        {}, output);
    ASSERT_TRUE(capture.Started());
    ASSERT_TRUE(testing::WaitFor(
        [&] { return testing::ReadFile(output).find("Opening COM5") != std::string::npos; },
        90000ms))
        << testing::ReadFile(output);
    ASSERT_EQ(testing::ServedOn(output).size(), 1u) << testing::ReadFile(output);
    const std::string url = testing::ServedOn(output).front();
    const int port = std::atoi(url.c_str() + url.rfind(':') + 1);
    ASSERT_EQ(url, "http://127.0.0.1:" + std::to_string(port) + "/");
    long board = 0;
    ASSERT_TRUE(testing::WaitFor([&] { return (board = BoardProcessIn(m_prefix)) != 0; }, 10000ms));

    const auto ask = [port](const std::string& path) {
        return testing::Ask(port, path, "", "GET", 3000ms);
    };
    const auto health = ask("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(health->body, "ok\n");
    // Host: the machine's own addresses, as Windows lists its interfaces to the board, and
    // no other name.
    const auto statusFor = [port](const std::string& host) {
        testing::HttpProbe probe(port);
        probe.Send("GET /health HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
        const auto answer = probe.Answer(3000ms);
        return answer ? answer->status : 0;
    };
    EXPECT_EQ(statusFor("board.example:" + std::to_string(port)), 421);
    for (const std::string& address : HostAddresses()) {
        EXPECT_EQ(statusFor(address + ":" + std::to_string(port)), 200) << address;
    }
    // The board without its stamp, which moves with the clock.
    const auto lanes = [&] {
        const auto answer = ask("/board.json");
        if (!answer || answer->status != 200) return nlohmann::json();
        nlohmann::json shown = nlohmann::json::parse(answer->body);
        shown.erase("lastHeardMs");
        return shown;
    };

    testing::SendInRandomChunks(m_console, bytes.substr(0, third));
    nlohmann::json before;
    ASSERT_TRUE(testing::WaitFor(
        [&] {
            before = lanes();
            if (!before.is_object() || before["rows"].size() != 10) return false;
            for (const auto& row : before["rows"]) {
                if (row["time"] != "") return true;  // a lane's time
            }
            return false;
        },
        5000ms))
        << before.dump();

    // Killed: started again after its pause, on the same address, with the board as it was.
    ASSERT_EQ(::kill(static_cast<pid_t>(board), SIGKILL), 0);
    ASSERT_TRUE(testing::WaitFor([&] { return testing::ServedOn(output).size() == 2; }, 30000ms))
        << testing::ReadFile(output);
    EXPECT_EQ(testing::ServedOn(output).back(), url);
    nlohmann::json after;
    EXPECT_TRUE(testing::WaitFor([&] { return (after = lanes()) == before; }, 5000ms))
        << after.dump() << "\nwas\n"
        << before.dump();
    testing::SendInRandomChunks(m_console, bytes.substr(third, third));

    // Hung: not heard from for 5 s, it is ended and started again.
    long second = 0;
    ASSERT_TRUE(testing::WaitFor(
        [&] {
            second = BoardProcessIn(m_prefix);
            return second != 0 && second != board;
        },
        10000ms));
    ASSERT_EQ(::kill(static_cast<pid_t>(second), SIGSTOP), 0);
    testing::SendInRandomChunks(m_console, bytes.substr(2 * third));
    ASSERT_TRUE(testing::WaitFor([&] { return testing::ServedOn(output).size() == 3; }, 30000ms))
        << testing::ReadFile(output);
    EXPECT_EQ(testing::ServedOn(output).back(), url);

    // The board shows the meet's last time, in its lane, under its event and heat.
    const AresResult last = meet.stream.RowsKept().back();
    nlohmann::json shown;
    EXPECT_TRUE(testing::WaitFor(
        [&] {
            shown = lanes();
            if (!shown.is_object() || shown["event"] != "Event: " + last.eventText ||
                shown["heat"] != "Heat: " + last.heatText) {
                return false;
            }
            for (const auto& row : shown["rows"]) {
                if (row["lane"] == last.laneText) return row["time"] == last.laneTime;
            }
            return false;
        },
        5000ms))
        << shown.dump() << "\nlast: lane " << last.laneText << ", " << last.laneTime;

    EXPECT_EQ(capture.Interrupt(), 0) << testing::ReadFile(output);
    ExpectRowsOf(meet, database);
    EXPECT_TRUE(testing::WaitFor([&] { return BoardProcessIn(m_prefix) == 0; }, 10000ms))
        << "the board's process outlived the capture";
    const std::string said = testing::ReadFile(output);
    EXPECT_NE(said.find("web board: stopped: the board's process exited with status"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("web board: stopped: it stopped answering for 5 s and was ended"),
              std::string::npos)
        << said;
}

// A board that cannot be served at all is said, with the system's reason, before anything is
// captured: here its port is taken by a program of the host, whose ports Wine shares.
TEST_F(WindowsCaptureUnderWine, SaysWhyTheBoardCannotBeServedAndCapturesNothing) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string taken = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    const fs::path database = m_map.DataHome() / "results.db";
    CreateResultsDatabase(database);
    const fs::path output = m_map.DataHome() / "capture.out";
    ChildProcess capture({ARES_WINE, ARES_WINDOWS_CLI, "capture", "--db", WinePath(database),
                          "--meet", "WINE", "--port", "5", "--store", "--board-listen", taken},
                         {}, output);
    ASSERT_TRUE(capture.Started());
    const int status = capture.Wait();
    ::close(listener);
    const std::string said = testing::ReadFile(output);
    EXPECT_NE(status, 0) << said;
    EXPECT_NE(
        said.find("Cannot serve the web board on " + taken + ": Address already in use (bind)"),
        std::string::npos)
        << said;
    EXPECT_EQ(said.find("Opening COM5"), std::string::npos) << said;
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
