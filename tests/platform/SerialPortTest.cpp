#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/LineSettings.h"
#include "platform/SerialDeviceLost.h"
#include "platform/TermiosSerialPort.h"
#include "platform/UniqueFd.h"
#include "support/ChildChecks.h"
#include "support/LineSettingsText.h"
#include "support/PtyMaster.h"
#include "support/TempDriveMap.h"

extern char** environ;

namespace fs = std::filesystem;
using ares::TermiosSerialPort;
using ares::UniqueFd;
using ares::testing::LineSettingsOf;
using ares::testing::OpenPtyMaster;
using ares::testing::PtyMaster;
using ares::testing::TempDriveMap;

namespace {

// A pseudo-terminal standing in for a serial line: the test writes as the console at the
// master end; the port under test opens the slave end through its COM link.
class PtyPair {
public:
    // The slave is kept open so the test can wait on the line; like a second program holding
    // the device, it does not read.
    PtyPair() : m_pty(OpenPtyMaster()), m_watch(m_pty.HoldSlave()) {}

    const std::string& SlavePath() const { return m_pty.slavePath; }
    int Master() const { return m_pty.master.Get(); }

    void LinkAs(const TempDriveMap& drives, int port) const {
        fs::create_symlink(m_pty.slavePath,
                           drives.Drives().DosDevices() / ("com" + std::to_string(port)));
    }

    void Send(const std::string& bytes) const { m_pty.Send(bytes); }

    // Waits up to a second for the kernel to move the bytes to the slave side, until the
    // port counts at least `count` waiting; returns the last count seen.
    int WaitFor(TermiosSerialPort& port, int count) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        int waiting = port.BytesWaiting();
        while (waiting < count && std::chrono::steady_clock::now() < deadline) {
            pollfd readable{m_watch.Get(), POLLIN, 0};
            ::poll(&readable, 1, 10);
            waiting = port.BytesWaiting();
        }
        return waiting;
    }

    void CloseMaster() { m_pty.master.Reset(); }

private:
    PtyMaster m_pty;
    UniqueFd m_watch;
};

::testing::AssertionResult Mentions(const std::string& text, const std::string& part) {
    if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "\"" << text << "\" does not mention \"" << part << "\"";
}

template <typename Action>
std::string ErrorText(Action&& action) {
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(no error)";
}

// The text of the SerialDeviceLost the action throws, which tells a device gone from every
// other failure of the port.
template <typename Action>
std::string LossText(Action&& action) {
    try {
        action();
    } catch (const ares::SerialDeviceLost& loss) {
        return loss.what();
    } catch (const std::exception& other) {
        return std::string("(another failure) ") + other.what();
    }
    return "(no error)";
}

std::string AllByteValues() {
    std::string bytes;
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
    return bytes;
}

class SerialPortOnPty : public ::testing::Test {
protected:
    SerialPortOnPty() { m_line.LinkAs(m_drives, 2); }

    TermiosSerialPort OpenOn(int16_t comPort) {
        TermiosSerialPort port(m_drives.Drives());
        port.SetPortNumber(comPort);
        port.SetLineSettings(LineSettingsOf("9600,N,8,1"));
        port.Open();
        return port;
    }

    TempDriveMap m_drives;
    PtyPair m_line;
};

TEST(SerialPortClosed, HasNothingWaitingAndCannotBeRead) {
    TempDriveMap drives;
    TermiosSerialPort port(drives.Drives());
    EXPECT_EQ(port.PortNumber(), 1);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.BytesWaiting(), 0);
    EXPECT_TRUE(Mentions(ErrorText([&] { port.ReadAll(); }), "not open"));
    port.Close();  // closing a closed port does nothing
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(SerialPortOnPty, EveryByteValueArrivesUnchangedAndIsTakenOut) {
    TermiosSerialPort port = OpenOn(2);
    ASSERT_TRUE(port.IsOpen());
    EXPECT_EQ(port.BytesWaiting(), 0);
    EXPECT_EQ(port.ReadAll(), "");

    // Twice over, so EOT, NUL, CR, XON/XOFF, the interrupt characters and 0x80-0xFF all
    // also appear after bytes a cooked terminal would have acted on.
    const std::string sent = AllByteValues() + AllByteValues();
    m_line.Send(sent);
    ASSERT_EQ(m_line.WaitFor(port, static_cast<int>(sent.size())), static_cast<int>(sent.size()));
    EXPECT_EQ(port.ReadAll(), sent);
    EXPECT_EQ(port.BytesWaiting(), 0);

    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.BytesWaiting(), 0);
}

TEST_F(SerialPortOnPty, SevenDataBitsClearTheEighthBitOfEveryByteRead) {
    TermiosSerialPort port = OpenOn(2);
    // A pseudo-terminal passes the parity bit through as the eighth bit of each byte.
    port.SetLineSettings(LineSettingsOf("9600,E,7,1"));
    const std::string sent = AllByteValues();
    m_line.Send(sent);
    ASSERT_EQ(m_line.WaitFor(port, 256), 256);
    std::string expected;
    for (int value = 0; value < 256; ++value) expected.push_back(static_cast<char>(value & 0x7f));
    EXPECT_EQ(port.ReadAll(), expected);

    // Back at 8 data bits every byte comes as it was sent.
    port.SetLineSettings(LineSettingsOf("9600,N,8,1"));
    m_line.Send(sent);
    ASSERT_EQ(m_line.WaitFor(port, 256), 256);
    EXPECT_EQ(port.ReadAll(), sent);
}

struct AppliedCase {
    const char* settings;
    speed_t speed;
    bool twoStopBits;
};

// A pseudo-terminal carries 8 data bits without parity whatever it is told, which shows the
// read-back check at work: those settings are refused as the device's own limit. The port
// itself knows that and carries the parity bit in the byte (see the 7-bit test above).
TEST_F(SerialPortOnPty, SettingsAreAppliedInRawModeAndWhatTheDeviceRefusesIsReported) {
    const auto expectMode = [&](const AppliedCase& want) {
        termios mode{};
        ASSERT_EQ(::tcgetattr(m_line.Master(), &mode), 0);  // the master reads the slave's mode
        EXPECT_EQ(::cfgetispeed(&mode), want.speed);
        EXPECT_EQ(::cfgetospeed(&mode), want.speed);
        EXPECT_EQ(mode.c_cflag & (CSIZE | PARENB), tcflag_t{CS8});
        EXPECT_EQ((mode.c_cflag & CSTOPB) != 0, want.twoStopBits);
        EXPECT_EQ(mode.c_cflag & (CLOCAL | CREAD), tcflag_t{CLOCAL | CREAD});
        EXPECT_EQ(mode.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(mode.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(mode.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP | INPCK), 0u);
        EXPECT_EQ(mode.c_oflag & OPOST, 0u);
        EXPECT_EQ(mode.c_cc[VMIN], 0);
        EXPECT_EQ(mode.c_cc[VTIME], 0);
    };

    const AppliedCase applied[] = {
        {"9600,N,8,1", B9600, false},
        {"115200,n,8,2", B115200, true},
        {"300,N,8,1", B300, false},
    };
    for (const AppliedCase& want : applied) {
        SCOPED_TRACE(want.settings);
        TermiosSerialPort port(m_drives.Drives());
        port.SetPortNumber(2);
        port.SetLineSettings(LineSettingsOf(want.settings));
        port.Open();
        expectMode(want);
    }

    const UniqueFd slave(::open(m_line.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(slave.Valid());
    for (const char* refused : {"19200,E,8,1", "9600,N,7,1", "9600,O,8,2", "9600,M,8,1"}) {
        SCOPED_TRACE(refused);
        const std::string text = ErrorText(
            [&] { ares::ApplySerialSettings(slave.Get(), LineSettingsOf(refused), "COM2"); });
        EXPECT_TRUE(Mentions(text, "COM2"));
        EXPECT_TRUE(Mentions(text, "does not accept"));
    }

    // The port opens a pseudo-terminal with any parity and size: the device stays at 8 bits
    // without parity, speed and stop bits are set.
    for (const AppliedCase& want :
         {AppliedCase{"19200,E,7,1", B19200, false}, AppliedCase{"9600,O,8,2", B9600, true}}) {
        SCOPED_TRACE(want.settings);
        TermiosSerialPort port(m_drives.Drives());
        port.SetPortNumber(2);
        port.SetLineSettings(LineSettingsOf(want.settings));
        port.Open();
        expectMode(want);
    }

    // While open, new settings take effect at once; refused ones leave the device and the
    // control as they were.
    TermiosSerialPort port = OpenOn(2);
    port.SetLineSettings(LineSettingsOf("4800,N,8,2"));
    expectMode({"4800,N,8,2", B4800, true});
    // 14400 baud is no speed the terminal driver has (text naming it is refused earlier).
    EXPECT_THROW(port.SetLineSettings({14400, ares::Parity::Even, 7, 1}), std::runtime_error);
    expectMode({"4800,N,8,2", B4800, true});
    EXPECT_EQ(port.Settings().Text(), "4800,N,8,2");
}

TEST(LineSettingsText, GoodSettingsParseAndOthersAreRefusedNamingTheField) {
    struct Good {
        const char* text;
        ares::LineSettings want;
        const char* written;  // the text form again
    };
    const Good good[] = {
        {"9600,N,8,1", {9600, ares::Parity::None, 8, 1}, "9600,N,8,1"},
        {"9600,n,8,1", {9600, ares::Parity::None, 8, 1}, "9600,N,8,1"},
        {"19200,E,7,2", {19200, ares::Parity::Even, 7, 2}, "19200,E,7,2"},
        {"110,O,5,1", {110, ares::Parity::Odd, 5, 1}, "110,O,5,1"},
        {"115200,M,6,1", {115200, ares::Parity::Mark, 6, 1}, "115200,M,6,1"},
        {"38400,s,8,2", {38400, ares::Parity::Space, 8, 2}, "38400,S,8,2"},
    };
    for (const Good& row : good) {
        SCOPED_TRACE(row.text);
        const ares::ParsedLineSettings parsed = ares::ParseLineSettings(row.text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(*parsed.settings, row.want);
        EXPECT_EQ(parsed.settings->Text(), row.written);
    }
    EXPECT_EQ(ares::LineSettings{}.Text(), "9600,N,8,1") << "the console's as the program starts";

    struct Bad {
        const char* text;
        const char* why;  // part of the error text
    };
    const Bad bad[] = {
        {"", "four fields"},           {"9600", "four fields"},
        {"9600,N,8", "four fields"},   {"9600,N,8,1,1", "four fields"},
        {"abc,N,8,1", "baud"},         {",N,8,1", "baud"},
        {"-9600,N,8,1", "baud"},       {" 9600,N,8,1", "baud"},
        {"14400,N,8,1", "14400 baud"}, {"9601,N,8,1", "9601 baud"},
        {"9600,X,8,1", "parity"},      {"9600,NN,8,1", "parity"},
        {"9600,,8,1", "parity"},       {"9600,N,4,1", "data bits"},
        {"9600,N,9,1", "data bits"},   {"9600,N,8,0", "stop bits"},
        {"9600,N,8,1.5", "stop bits"}, {"9600,N,8,3", "stop bits"},
        {"9600,N,8,1 ", "stop bits"},
    };
    for (const Bad& row : bad) {
        SCOPED_TRACE(row.text);
        const ares::ParsedLineSettings parsed = ares::ParseLineSettings(row.text);
        EXPECT_FALSE(parsed.settings);
        EXPECT_TRUE(Mentions(parsed.refusal, std::string("\"") + row.text + "\""));
        EXPECT_TRUE(Mentions(parsed.refusal, row.why));
        EXPECT_EQ(ErrorText([&] { parsed.Value(); }), parsed.refusal);
    }
}

TEST_F(SerialPortOnPty, PortsThatCannotBeOpenedSayWhichDeviceAndWhy) {
    const fs::path missing = m_drives.Drives().DosDevices() / "com5";
    fs::create_symlink("/dev/ares-test-no-such-tty", missing);
    const fs::path plainFile = m_drives.WriteFile("not-a-tty.txt", "text");
    fs::create_symlink(plainFile, m_drives.Drives().DosDevices() / "com6");

    TermiosSerialPort port(m_drives.Drives());
    port.SetPortNumber(5);
    std::string text = ErrorText([&] { port.Open(); });
    EXPECT_TRUE(Mentions(text, "COM5"));
    EXPECT_TRUE(Mentions(text, missing.string()));
    EXPECT_TRUE(Mentions(text, "/dev/ares-test-no-such-tty"));
    EXPECT_TRUE(Mentions(text, "does not exist"));
    EXPECT_FALSE(port.IsOpen());

    port.SetPortNumber(6);
    text = ErrorText([&] { port.Open(); });
    EXPECT_TRUE(Mentions(text, "COM6"));
    EXPECT_TRUE(Mentions(text, plainFile.string()));
    EXPECT_TRUE(Mentions(text, "not a serial device"));
    EXPECT_FALSE(port.IsOpen());

    for (int16_t number : {0, -1}) {
        text = ErrorText([&] { port.SetPortNumber(number); });
        EXPECT_TRUE(Mentions(text, "COM" + std::to_string(number)));
        EXPECT_TRUE(Mentions(text, "numbered from 1"));
    }
    EXPECT_EQ(port.PortNumber(), 6);
}

TEST_F(SerialPortOnPty, ABusyPortRefusesASecondOpenUntilItIsClosed) {
    TermiosSerialPort first = OpenOn(2);
    TermiosSerialPort second(m_drives.Drives());
    second.SetPortNumber(2);
    const std::string text = ErrorText([&] { second.Open(); });
    EXPECT_TRUE(Mentions(text, "COM2"));
    EXPECT_TRUE(Mentions(text, m_line.SlavePath()));
    EXPECT_TRUE(Mentions(text, "in use"));
    EXPECT_FALSE(second.IsOpen());

    first.Close();
    second.Open();
    EXPECT_TRUE(second.IsOpen());
}

TEST_F(SerialPortOnPty, APortAnotherProgramReadsIsRefusedNamingTheProgram) {
    // `sleep` with the line as its standard input: a reader that locks nothing, and whose
    // reads would take the console's bytes from the capture.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, m_line.SlavePath().c_str(), O_RDONLY | O_NOCTTY,
                                     0);
    pid_t reader = -1;
    char sleep[] = "sleep";
    char seconds[] = "60";
    char* argv[] = {sleep, seconds, nullptr};
    ASSERT_EQ(::posix_spawnp(&reader, "sleep", &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    TermiosSerialPort port(m_drives.Drives());
    port.SetPortNumber(2);
    const std::string text = ErrorText([&] { port.Open(); });
    ::kill(reader, SIGKILL);
    ::waitpid(reader, nullptr, 0);
    EXPECT_TRUE(Mentions(text, "COM2"));
    EXPECT_TRUE(
        Mentions(text, "in use by another program (process " + std::to_string(reader) + " sleep)"));
    EXPECT_FALSE(port.IsOpen());
    port.Open();
    EXPECT_TRUE(port.IsOpen());
}

TEST_F(SerialPortOnPty, OpeningAgainKeepsWaitingBytesAndANewNumberMovesThePort) {
    PtyPair otherLine;
    otherLine.LinkAs(m_drives, 3);
    TermiosSerialPort port = OpenOn(2);
    m_line.Send("xyz");
    ASSERT_EQ(m_line.WaitFor(port, 3), 3);

    port.Open();  // a second "go online" on the same port
    EXPECT_EQ(port.BytesWaiting(), 3);
    EXPECT_EQ(port.ReadAll(), "xyz");

    port.SetPortNumber(3);  // takes effect at the next open only
    m_line.Send("still COM2");
    ASSERT_EQ(m_line.WaitFor(port, 10), 10);
    EXPECT_EQ(port.ReadAll(), "still COM2");

    port.Open();
    otherLine.Send("COM3");
    ASSERT_EQ(otherLine.WaitFor(port, 4), 4);
    EXPECT_EQ(port.ReadAll(), "COM3");
    TermiosSerialPort other = OpenOn(2);  // the old port was released
    EXPECT_TRUE(other.IsOpen());

    // A failed move leaves the open port as it was.
    port.SetPortNumber(9);
    fs::create_symlink("/dev/ares-test-no-such-tty", m_drives.Drives().DosDevices() / "com9");
    EXPECT_THROW(port.Open(), std::runtime_error);
    EXPECT_TRUE(port.IsOpen());
    otherLine.Send("!");
    EXPECT_EQ(otherLine.WaitFor(port, 1), 1);
}

TEST_F(SerialPortOnPty, ALineThatGoesAwayIsReportedOnceAndThePortCloses) {
    TermiosSerialPort port = OpenOn(2);
    m_line.Send("abc");
    ASSERT_EQ(m_line.WaitFor(port, 3), 3);
    EXPECT_EQ(port.ReadAll(), "abc");

    m_line.CloseMaster();
    const std::string text = LossText([&] { port.BytesWaiting(); });
    EXPECT_TRUE(Mentions(text, "COM2 ("));
    EXPECT_TRUE(Mentions(text, "the serial device was lost"));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.BytesWaiting(), 0);  // later polls find a closed port, not a new error
}

TEST_F(SerialPortOnPty, ALineThatGoesAwayIsReportedByInputToo) {
    TermiosSerialPort port = OpenOn(2);
    m_line.CloseMaster();
    // A hung-up terminal reads as 0 bytes; that must not pass for a quiet line.
    EXPECT_TRUE(Mentions(LossText([&] { port.ReadAll(); }), "the serial device was lost"));
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(SerialPortOnPty, APortWhoseDeviceCameBackOpensAgainWhereItsLinkNowLeads) {
    TermiosSerialPort port = OpenOn(2);
    m_line.CloseMaster();
    EXPECT_TRUE(Mentions(LossText([&] { port.BytesWaiting(); }), "lost"));
    // The adapter back in another socket: the same COM link now leads to another device.
    PtyPair back;
    const fs::path link = m_drives.Drives().DosDevices() / "com2";
    fs::remove(link);
    fs::create_symlink(back.SlavePath(), link);
    port.Open();
    back.Send("after");
    ASSERT_EQ(back.WaitFor(port, 5), 5);
    EXPECT_EQ(port.ReadAll(), "after");
}

// Root opens anything, so the refusal is shown from a child process that gave its rights up.
TEST(SerialPortPermissions, AnOpenRefusedForRightsMentionsTheDialoutGroup) {
    TempDriveMap drives;
    const fs::path device = drives.WriteFile("locked-device", "");
    fs::create_symlink(device, drives.Drives().DosDevices() / "com4");
    ares::testing::HandOverToUnprivilegedUser(drives.DataHome());
    fs::permissions(device, fs::perms::none);  // only the device itself is locked
    TermiosSerialPort port(drives.Drives());
    port.SetPortNumber(4);

    ares::testing::RunAsUnprivilegedUser([&] {
        const std::string text = ErrorText([&] { port.Open(); });
        EXPECT_TRUE(Mentions(text, "COM4"));
        EXPECT_TRUE(Mentions(text, "permission denied"));
        EXPECT_TRUE(Mentions(text, "dialout"));
    });
}

}  // namespace
