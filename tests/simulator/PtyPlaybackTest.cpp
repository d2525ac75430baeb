#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "RulesReader.h"
#include "app/simulator/ComPortLink.h"
#include "app/simulator/ConsoleStream.h"
#include "app/simulator/ExpectedRowsCsv.h"
#include "app/simulator/LineParity.h"
#include "app/simulator/MeetGenerator.h"
#include "app/simulator/PacedWriter.h"
#include "app/simulator/Simulator.h"
#include "platform/PseudoTerminal.h"
#include "platform/TermiosSerialPort.h"
#include "platform/UniqueFd.h"
#include "support/LineReading.h"
#include "support/LineSettingsText.h"
#include "support/TempDriveMap.h"

namespace fs = std::filesystem;

namespace ares::simulator {
namespace {

using ares::testing::LineSettingsOf;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

void Nap() {
    ::poll(nullptr, 0, 5);
}

// Waits up to five seconds for the simulator to make its COM link; whether it did.
bool WaitForLink(const fs::path& link) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!fs::is_symlink(fs::symlink_status(link)) && Clock::now() < deadline) Nap();
    return fs::is_symlink(fs::symlink_status(link));
}

// Polls the port like the capture timer (without its 500 ms pause) until `rows` lane
// messages have given rows or ten seconds have gone by; the rows read by the capture's rules.
testing::RulesReader CaptureFromPort(TermiosSerialPort& port, size_t rows) {
    testing::RulesReader capture;
    const testing::ReadSome readPort = testing::FromPort(port);
    testing::ReadUntil(
        [&] {
            const std::string bytes = readPort();
            capture.Read(bytes);
            return bytes;
        },
        [&](const std::string&) { return capture.Rows().size() >= rows; }, 10s);
    return capture;
}

TEST(PtyPlayback, AMeetWrittenToThePseudoTerminalIsCapturedRowForRow) {
    testing::TempDriveMap drives;
    PseudoTerminal line;
    const ComPortLink link(drives.Drives(), 4, line.SlavePath());
    const Meet meet = GenerateMeet({3, 2});
    const std::string bytes = meet.stream.Bytes();
    ASSERT_GT(bytes.size(), 20000u);  // more than the line holds: the writer must wait

    TermiosSerialPort port(drives.Drives());
    port.SetPortNumber(4);
    port.SetLineSettings(LineSettings{});
    port.Open();

    WriteResult written;
    std::thread console([&] {
        written = WritePaced(
            line.Master(), bytes, Pacing{0, 3}, [] { return false; }, "pty");
    });
    const testing::RulesReader capture = CaptureFromPort(port, meet.stream.ExpectedRows().size());
    console.join();
    EXPECT_EQ(written.written, bytes.size());
    EXPECT_EQ(capture.Rows(), meet.stream.ExpectedRows());
    EXPECT_EQ(line.UnreadBytes(), 0);
}

// The line is raw from the start, so what is written before a reader opens it arrives as
// sent: a cooked terminal would take EOT as end-of-file and DC2 as "reprint".
TEST(PtyPlayback, BytesWrittenBeforeTheReaderOpensArriveUnchanged) {
    testing::TempDriveMap drives;
    PseudoTerminal line;
    const ComPortLink link(drives.Drives(), 2, line.SlavePath());
    ConsoleStream stream;
    stream.AddKeepAlive();
    stream.Add(Heading{});
    stream.Add(LaneResult{1, 1, 2845, ' '});
    const std::string bytes = stream.Bytes() + std::string("\x03\x11\x13\x7f\r\xff", 6);
    ASSERT_EQ(WritePaced(
                  line.Master(), bytes, Pacing{0, 1}, [] { return false; }, "pty")
                  .written,
              bytes.size());

    TermiosSerialPort port(drives.Drives());
    port.SetPortNumber(2);
    port.Open();
    EXPECT_EQ(testing::ReadBytes(testing::FromPort(port), bytes.size(), 2s), bytes);
}

TEST(ComPortLinkTest, TakesAFreeOrDanglingPortOnlyAndRemovesItsOwnLinkOnly) {
    testing::TempDriveMap drives;
    const fs::path dosDevices = drives.Drives().DosDevices();
    {
        const ComPortLink link(drives.Drives(), 5, "/dev/pts/ours");
        EXPECT_EQ(fs::read_symlink(dosDevices / "com5"), "/dev/pts/ours");
        EXPECT_EQ(drives.Drives().ComPortDevice(5), dosDevices / "com5");
    }
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dosDevices / "com5")));

    fs::create_symlink("/dev/ares-test-gone", dosDevices / "com6");  // left by a killed run
    {
        const ComPortLink link(drives.Drives(), 6, "/dev/pts/ours");
        EXPECT_EQ(fs::read_symlink(dosDevices / "com6"), "/dev/pts/ours");
        // Someone re-points the port meanwhile: the link is theirs now and stays.
        fs::remove(dosDevices / "com6");
        fs::create_symlink("/dev/null", dosDevices / "com6");
    }
    EXPECT_EQ(fs::read_symlink(dosDevices / "com6"), "/dev/null");

    try {
        const ComPortLink link(drives.Drives(), 6, "/dev/pts/ours");
        FAIL() << "took over a port set up for a device that exists";
    } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("COM6"), std::string::npos) << text;
        EXPECT_NE(text.find("/dev/null"), std::string::npos) << text;
    }
    EXPECT_EQ(fs::read_symlink(dosDevices / "com6"), "/dev/null");
    EXPECT_THROW(ComPortLink(drives.Drives(), 0, "/dev/pts/ours"), std::runtime_error);
}

// The simulate run as the subcommand does it: a pseudo-terminal made COM 7, the expected
// rows written, the meet played, the summary printed, the link gone at the end.
TEST(SimulatorRun, PlaysAMeetOnALinkedPseudoTerminalAndCleansUp) {
    testing::TempDriveMap drives;
    const fs::path expectFile = drives.C() / "expected.csv";
    SimulatorOptions options =
        ParseSimulatorArgs({"--pty", "--link", "7", "--speed", "0", "--seed", "21", "--events", "3",
                            "--expect", expectFile.string()});
    const Meet meet = GenerateMeet({21, 3});
    std::ostringstream out;
    std::ostringstream err;
    int status = -1;
    std::thread simulator([&] { status = RunSimulator(options, out, err, [] { return false; }); });

    const fs::path com7 = drives.Drives().DosDevices() / "com7";
    ASSERT_TRUE(WaitForLink(com7));
    const fs::path slave = fs::read_symlink(com7);

    TermiosSerialPort port(drives.Drives());
    port.SetPortNumber(7);
    port.Open();
    const testing::RulesReader capture = CaptureFromPort(port, meet.stream.ExpectedRows().size());
    simulator.join();

    EXPECT_EQ(status, 0);
    EXPECT_EQ(capture.Rows(), meet.stream.ExpectedRows());
    EXPECT_EQ(out.str(), slave.string() + "\n");
    const std::string bytes = std::to_string(meet.stream.Bytes().size());
    EXPECT_EQ(err.str().rfind("simulate: sent " + bytes + " of " + bytes + " bytes", 0), 0u)
        << err.str();
    EXPECT_EQ(err.str().find("not read"), std::string::npos) << err.str();
    EXPECT_EQ(testing::ReadFile(expectFile), ExpectedRowsCsv(meet.stream));
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(com7)));
}

// At speed 0 the line is written as fast as it is read, but only once a reader has opened
// it: one that empties its input as it sets the line up (TCSAFLUSH, as pyserial and others
// do) loses nothing, however long it took to come.
TEST(SimulatorRun, WaitsForAReaderSoThatOneThatFlushesAsItOpensLosesNothing) {
    testing::TempDriveMap drives;
    const SimulatorOptions options = ParseSimulatorArgs(
        {"--pty", "--link", "9", "--speed", "0", "--seed", "2", "--events", "2"});
    const std::string sent = GenerateMeet({2, 2}).stream.Bytes();
    ASSERT_GT(sent.size(), 20000u);  // more than the line holds
    std::ostringstream out;
    std::ostringstream err;
    std::thread simulator([&] { RunSimulator(options, out, err, [] { return false; }); });

    const fs::path com9 = drives.Drives().DosDevices() / "com9";
    EXPECT_TRUE(WaitForLink(com9));
    // A reader that comes late: time enough for a writer that does not wait to fill the line.
    const auto late = Clock::now() + std::chrono::milliseconds(300);
    while (Clock::now() < late) Nap();

    UniqueFd reader(::open(fs::read_symlink(com9).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
    ASSERT_TRUE(reader.Valid());
    termios mode{};
    ASSERT_EQ(::tcgetattr(reader.Get(), &mode), 0);
    ::cfmakeraw(&mode);
    ASSERT_EQ(::tcsetattr(reader.Get(), TCSAFLUSH, &mode), 0);
    const std::string received =
        testing::ReadBytes(testing::FromDescriptor(reader.Get()), sent.size(), 10s);
    simulator.join();
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent) << "the line's first bytes were lost to the reader's flush";
}

// A noisy meet from a console on a 9600,E,7,1 line: every byte arrives with its parity bit in
// the eighth bit, and the expected rows are those of the same meet.
TEST(SimulatorRun, PlaysANoisyMeetWithTheParityBitOfASevenBitLine) {
    testing::TempDriveMap drives;
    const fs::path expectFile = drives.C() / "expected.csv";
    const SimulatorOptions options = ParseSimulatorArgs(
        {"--pty", "--link", "8", "--speed", "0", "--seed", "21", "--events", "2", "--noise=harsh",
         "--line", "9600,E,7,1", "--expect", expectFile.string()});
    const Meet meet = GenerateMeet({21, 2, LineNoise::Harsh});
    const std::string sent = OnTheLine(meet.stream.Bytes(), LineSettingsOf("9600,E,7,1"));
    std::ostringstream out;
    std::ostringstream err;
    int status = -1;
    std::thread simulator([&] { status = RunSimulator(options, out, err, [] { return false; }); });

    const fs::path com8 = drives.Drives().DosDevices() / "com8";
    EXPECT_TRUE(WaitForLink(com8));
    TermiosSerialPort port(drives.Drives());
    port.SetPortNumber(8);
    port.Open();
    const std::string received = testing::ReadBytes(testing::FromPort(port), sent.size(), 10s);
    simulator.join();
    EXPECT_EQ(status, 0);
    ASSERT_EQ(received, sent);
    for (char byte : received) {
        ASSERT_EQ(std::popcount(static_cast<unsigned char>(byte)) % 2, 0);
    }
    EXPECT_EQ(testing::ReadFile(expectFile), ExpectedRowsCsv(meet.stream));
    EXPECT_NE(err.str().find("line noise"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("at 9600,E,7,1"), std::string::npos) << err.str();
}

// --port with --log: the saved stream goes out on a COM port; here COM 3 is the slave of a
// pseudo-terminal whose master plays the receiving end of the cable. The log is played from a
// console on a 7-bit line with odd parity.
TEST(SimulatorRun, PlaysALogOntoACommPort) {
    testing::TempDriveMap drives;
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(master.Valid());
    ASSERT_EQ(::grantpt(master.Get()), 0);
    ASSERT_EQ(::unlockpt(master.Get()), 0);
    fs::create_symlink(::ptsname(master.Get()), drives.Drives().DosDevices() / "com3");

    const std::string stream = GenerateMeet({3, 1}).stream.Bytes();
    std::string log = "<Start of Session>\r\n";
    size_t offset = 0;
    for (size_t size : ChunkSizes(stream.size(), 30)) {
        log += stream.substr(offset, size) + "\r\n";
        offset += size;
    }
    const fs::path logFile = drives.WriteFile("tmp/ares.log", log);

    const SimulatorOptions options =
        ParseSimulatorArgs({"--port", "3", "--log", logFile.string(), "--speed", "0", "--seed", "4",
                            "--line", "9600,O,7,1"});
    const std::string sent = OnTheLine(stream, LineSettingsOf("9600,O,7,1"));
    std::ostringstream out;
    std::ostringstream err;
    int status = -1;
    std::thread simulator([&] { status = RunSimulator(options, out, err, [] { return false; }); });
    const std::string received =
        testing::ReadBytes(testing::FromDescriptor(master.Get()), sent.size(), 10s);
    simulator.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(received, sent);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find("from the log " + logFile.string()), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("COM3"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace ares::simulator
