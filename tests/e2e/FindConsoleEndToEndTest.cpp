// ares-capture-cli find-console over pseudo-terminals linked as COM ports: one silent, one
// carrying line noise, one a console sending keep-alives at 7 data bits with even parity, one
// held open by another program. It names the console's port and settings, lists the others
// with what it found there, and writes nothing to any of them.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/simulator/ComPortLink.h"
#include "app/simulator/LineParity.h"
#include "platform/LineSettings.h"
#include "platform/PseudoTerminal.h"
#include "support/CaptureProcess.h"
#include "support/LineSettingsText.h"
#include "support/TempDriveMap.h"

extern char** environ;

namespace ares {
namespace {

namespace fs = std::filesystem;
using simulator::ComPortLink;
using testing::ChildProcess;
using testing::LineSettingsOf;

const std::string kKeepAlive{"\x01\x12\x39\x14TP\x04", 7};

// The settings of the line as its slave end has them now.
termios SlaveSettings(const PseudoTerminal& line) {
    termios now{};
    const int fd = ::open(line.SlavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ::tcgetattr(fd, &now);
    ::close(fd);
    return now;
}

bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// What the console's end received from the reader's: it must stay nothing.
std::string WrittenToTheLine(const PseudoTerminal& line) {
    std::string bytes;
    char buffer[256];
    ssize_t got;
    while ((got = ::read(line.Master(), buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
    return bytes;
}

// Writes what it can without waiting: a line nobody reads fills up.
void Offer(const PseudoTerminal& line, const std::string& bytes) {
    const ssize_t written = ::write(line.Master(), bytes.data(), bytes.size());
    (void)written;
}

// A program that keeps the line open and reads nothing, locks nothing: `sleep` with the line
// as its standard input.
class LineHolder {
public:
    explicit LineHolder(const std::string& device) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, device.c_str(), O_RDONLY | O_NOCTTY, 0);
        char sleep[] = "sleep";
        char seconds[] = "120";
        char* argv[] = {sleep, seconds, nullptr};
        if (::posix_spawnp(&m_pid, "sleep", &actions, nullptr, argv, environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~LineHolder() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

std::string RunFindConsole(const testing::TempDriveMap& map, std::vector<std::string> args,
                           int& status) {
    args.insert(args.begin(), {ARES_CLI, "find-console"});
    const fs::path output = map.DataHome() / "find-console.txt";
    ChildProcess finder(args, {}, output);
    EXPECT_TRUE(finder.Started());
    status = finder.Wait();
    return testing::ReadFile(output);
}

::testing::AssertionResult HasLine(const std::string& text, const std::string& line) {
    if (("\n" + text).find("\n" + line + "\n") != std::string::npos) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no line \"" << line << "\" in:\n" << text;
}

TEST(FindConsoleEndToEnd, NamesTheSevenBitConsoleAmongSilentNoisyAndHeldPortsAndWritesNothing) {
    testing::TempDriveMap map;  // XDG_DATA_HOME for the child too
    PseudoTerminal silent, noisy, console, held;
    const ComPortLink com3(map.Drives(), 3, silent.SlavePath());
    const ComPortLink com4(map.Drives(), 4, noisy.SlavePath());
    const ComPortLink com5(map.Drives(), 5, console.SlavePath());
    const ComPortLink com6(map.Drives(), 6, held.SlavePath());
    std::vector<termios> before;
    for (const PseudoTerminal* line : {&silent, &noisy, &console, &held}) {
        before.push_back(SlaveSettings(*line));
    }
    const LineHolder holder(held.SlavePath());
    ASSERT_GT(holder.Pid(), 0);

    // The console sends keep-alives (faster than a real one, to keep the test short); the
    // noisy line carries random bytes at about 9600 baud.
    const std::string keepAlive = simulator::OnTheLine(kKeepAlive, LineSettingsOf("9600,E,7,1"));
    ASSERT_NE(keepAlive, kKeepAlive);
    std::atomic<bool> sending{true};
    std::thread lines([&] {
        std::mt19937 random(24);
        while (sending) {
            Offer(console, keepAlive);
            std::string noise;
            for (int i = 0; i < 240; ++i) noise += static_cast<char>(random() & 0xff);
            Offer(noisy, noise);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    });
    int status = -1;
    const std::string said = RunFindConsole(
        map, {"--port", "3", "--port", "4", "--port", "5", "--port", "6", "--listen", "2"}, status);
    sending = false;
    lines.join();

    EXPECT_EQ(status, 0) << said;
    const std::string com = map.Drives().DosDevices().string() + "/com";
    EXPECT_TRUE(HasLine(said, "COM3 (" + silent.SlavePath() +
                                  "): silent (listened at 9600,N,8,1, 9600,E,7,1, 9600,N,7,1)"));
    EXPECT_NE(said.find("COM4 (" + noisy.SlavePath() + "): "), std::string::npos) << said;
    EXPECT_NE(said.find(" bytes but no console message (listened at 9600,N,8,1, 9600,E,7,1, "
                        "9600,N,7,1)\n"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("COM5 (" + console.SlavePath() + "): the console, at 9600,E,7,1 ("),
              std::string::npos)
        << said;
    EXPECT_TRUE(HasLine(said, "COM6 (" + held.SlavePath() +
                                  "): not listened to: the port is in use by another program "
                                  "(process " +
                                  std::to_string(holder.Pid()) + " sleep)"));
    EXPECT_TRUE(HasLine(said, "The console is on COM5 at 9600,E,7,1."));
    EXPECT_TRUE(HasLine(said,
                        "Capture from it with: ares-capture-cli capture --port 5 --line "
                        "9600,E,7,1 --db PATH --meet CODE"));

    size_t i = 0;
    for (const PseudoTerminal* line : {&silent, &noisy, &console, &held}) {
        EXPECT_EQ(WrittenToTheLine(*line), "") << line->SlavePath();
        EXPECT_EQ(errno, EAGAIN) << line->SlavePath();
        EXPECT_TRUE(SameSettings(SlaveSettings(*line), before[i++])) << line->SlavePath();
    }
}

TEST(FindConsoleEndToEnd, AConsoleOnADeviceWithoutAComNumberIsMadeTheNextFreeComPort) {
    testing::TempDriveMap map;
    PseudoTerminal console;  // a USB adapter that no COM link names yet
    std::atomic<bool> sending{true};
    std::thread line([&] {
        while (sending) {
            Offer(console, kKeepAlive);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    });
    int status = -1;
    const std::string said =
        RunFindConsole(map, {"--device", console.SlavePath(), "--listen", "2", "--link"}, status);
    sending = false;
    line.join();

    EXPECT_EQ(status, 0) << said;
    EXPECT_NE(said.find(console.SlavePath() + ": the console, at 9600,N,8,1 ("), std::string::npos)
        << said;
    const std::string made = "Made " + console.SlavePath() + " COM";
    const size_t at = said.find(made);
    ASSERT_NE(at, std::string::npos) << said;
    const int port = std::stoi(said.substr(at + made.size()));
    EXPECT_EQ(fs::read_symlink(map.Drives().DosDevices() / ("com" + std::to_string(port))),
              console.SlavePath());
    EXPECT_TRUE(HasLine(said, "Capture from it with: ares-capture-cli capture --port " +
                                  std::to_string(port) +
                                  " --line 9600,N,8,1 --db PATH --meet CODE"));
}

TEST(FindConsoleEndToEnd, ExitStatusSaysWhenNoPortCarriedTheConsoleAndRefusesBadArguments) {
    testing::TempDriveMap map;
    PseudoTerminal silent;
    const ComPortLink com3(map.Drives(), 3, silent.SlavePath());
    int status = -1;
    const std::string said = RunFindConsole(map, {"--port", "3", "--listen", "1"}, status);
    EXPECT_EQ(status, 3) << said;
    EXPECT_TRUE(HasLine(said, "No console was heard on any port.")) << said;

    RunFindConsole(map, {"--listen", "0"}, status);
    EXPECT_EQ(status, 2);
    const std::string help = RunFindConsole(map, {"--help"}, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(help.starts_with("Usage: ares-capture-cli find-console")) << help;
}

}  // namespace
}  // namespace ares
