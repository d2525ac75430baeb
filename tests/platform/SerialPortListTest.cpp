// The serial ports of the machine: how they are listed, made COM ports, and listened to
// without disturbing anyone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/DeviceHolders.h"
#include "platform/SerialPortList.h"
#include "platform/TermiosPortListener.h"
#include "platform/TermiosSerialPort.h"
#include "platform/UniqueFd.h"
#include "support/PtyMaster.h"
#include "support/TempDriveMap.h"

extern char** environ;

namespace ares {
namespace {

namespace fs = std::filesystem;
using testing::OpenPtyMaster;
using testing::PtyMaster;
using testing::TempDriveMap;

void Touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "";
}

TEST(SerialPortList, ListsComLinksAndSerialDevicesOnceEachComPortsFirst) {
    TempDriveMap map;
    const SerialDevicePlaces places{map.DataHome() / "dev", map.DataHome() / "sys-class-tty"};
    for (const char* name :
         {"ttyS0", "ttyS1", "ttyS2", "ttyUSB0", "ttyACM1", "tty1", "ttyS", "ttyUSBx", "ttys3"}) {
        Touch(places.devices / name);
    }
    std::ofstream(places.ttyClass / "ttyS0" / "type", std::ios::trunc) << "4\n";
    fs::create_directories(places.ttyClass / "ttyS1");
    std::ofstream(places.ttyClass / "ttyS1" / "type") << "0\n";  // no UART behind it
    const fs::path dosDevices = map.Drives().DosDevices();
    fs::create_symlink(places.devices / "ttyUSB0", dosDevices / "com2");
    fs::create_symlink(places.devices / "ttyS0", dosDevices / "com7");  // ttyS0 is COM1 too
    fs::create_symlink(map.DataHome() / "unplugged", dosDevices / "com9");
    Touch(dosDevices / "comx");

    const std::vector<SerialPortInfo> ports = ListSerialPorts(map.Drives(), places);
    const std::vector<SerialPortInfo> expected{
        {1, places.devices / "ttyS0", ""},
        {2, dosDevices / "com2", (places.devices / "ttyUSB0").string()},
        {3, places.devices / "ttyS2", ""},
        {9, dosDevices / "com9", (map.DataHome() / "unplugged").string()},
        {0, places.devices / "ttyACM1", ""},
    };
    EXPECT_EQ(ports, expected);
    ASSERT_EQ(ports.size(), expected.size());
    EXPECT_EQ(ports[0].Describe(), "COM1 (" + (places.devices / "ttyS0").string() + ")");
    EXPECT_EQ(ports[1].Describe(), "COM2 (" + (places.devices / "ttyUSB0").string() + ")");
    EXPECT_EQ(ports[4].Describe(), (places.devices / "ttyACM1").string());
}

TEST(SerialPortList, ADeviceWithoutANumberIsMadeTheNextFreeComPort) {
    TempDriveMap map;
    const fs::path dosDevices = map.Drives().DosDevices();
    for (int n = 1; n <= 3; ++n) {
        fs::create_symlink("/dev/null", dosDevices / ("com" + std::to_string(n)));
    }
    const int next = NextFreeComPort(map.Drives());
    ASSERT_GE(next, 4);
    EXPECT_FALSE(fs::exists(fs::symlink_status(*map.Drives().ComPortDevice(next))));

    LinkComPort(map.Drives(), next, "/dev/ttyUSB7");
    EXPECT_EQ(fs::read_symlink(dosDevices / ("com" + std::to_string(next))), "/dev/ttyUSB7");
    EXPECT_GT(NextFreeComPort(map.Drives()), next);
    try {
        LinkComPort(map.Drives(), 2, "/dev/ttyUSB8");
        ADD_FAILURE() << "COM2 was taken";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("Cannot make /dev/ttyUSB8 COM2 ("),
                  std::string::npos)
            << error.what();
    }
}

// A pseudo-terminal as a serial line; the test is the console at the master end. Its slave
// starts as a new terminal does: cooked, with echo.
class PtyLine {
public:
    // The slave is held, as a simulated console holds it, so that the line stays up between
    // readers.
    PtyLine() : m_pty(OpenPtyMaster()), m_slave(m_pty.HoldSlave()) {}

    const std::string& SlavePath() const { return m_pty.slavePath; }
    SerialPortInfo AsComPort(const TempDriveMap& map, int number) const {
        const fs::path link = map.Drives().DosDevices() / ("com" + std::to_string(number));
        fs::create_symlink(m_pty.slavePath, link);
        return SerialPortInfo{number, link, m_pty.slavePath};
    }
    void Send(const std::string& bytes) const {
        ASSERT_EQ(::write(m_pty.master.Get(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Whether anything was written at the slave end (or echoed there) for the master to read.
    bool MasterHasBytes() const {
        pollfd readable{m_pty.master.Get(), POLLIN, 0};
        return ::poll(&readable, 1, 0) > 0 && (readable.revents & POLLIN) != 0;
    }
    termios Settings() const {
        termios now{};
        ::tcgetattr(m_slave.Get(), &now);
        return now;
    }
    void CloseMaster() { m_pty.master.Reset(); }

private:
    PtyMaster m_pty;
    UniqueFd m_slave;
};

bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b) &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

std::string Unavailable(PortListener& listener, const SerialPortInfo& port) {
    try {
        listener.Open(port);
    } catch (const PortUnavailable& refusal) {
        return refusal.what();
    }
    return "(opened)";
}

// Reads until `count` bytes came or a second passed.
std::string ReadAtLeast(ListenedPort& port, size_t count) {
    std::string bytes;
    for (int attempt = 0; attempt < 100 && bytes.size() < count; ++attempt) {
        bytes += port.Read();
        if (bytes.size() < count) ::poll(nullptr, 0, 10);
    }
    return bytes;
}

TEST(PortListener, ReadsEveryByteAsItCameWritesNothingAndGivesTheSettingsBack) {
    TempDriveMap map;
    PtyLine line;
    const termios before = line.Settings();
    TermiosPortListener listener;
    {
        const std::unique_ptr<ListenedPort> port = listener.Open(line.AsComPort(map, 4));
        port->Listen(LineSettings{9600, Parity::Even, 7, 1});
        std::string all;
        for (int value = 0; value < 256; ++value) all += static_cast<char>(value);
        line.Send(all);
        EXPECT_EQ(ReadAtLeast(*port, all.size()), all) << "the eighth bit is the reader's to judge";
        port->Listen(LineSettings{9600, Parity::None, 8, 1});
        EXPECT_EQ(port->Read(), "");
    }
    EXPECT_TRUE(SameSettings(line.Settings(), before)) << "the cooked terminal it was";
    EXPECT_FALSE(line.MasterHasBytes());
}

TEST(PortListener, APortThatAnotherProgramHoldsIsNotTouchedAndTheProgramIsNamed) {
    TempDriveMap map;
    PtyLine line;
    const termios before = line.Settings();
    // `sleep` with the line as its standard input: a reader that locks nothing.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, line.SlavePath().c_str(), O_RDONLY | O_NOCTTY, 0);
    pid_t holder = -1;
    char sleep[] = "sleep";
    char seconds[] = "60";
    char* argv[] = {sleep, seconds, nullptr};
    ASSERT_EQ(::posix_spawnp(&holder, "sleep", &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    TermiosPortListener listener;
    const std::string why = Unavailable(listener, line.AsComPort(map, 4));
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(why, "the port is in use by another program (process " + std::to_string(holder) +
                       " sleep)");
    EXPECT_TRUE(SameSettings(line.Settings(), before));

    // Gone, the port is free.
    EXPECT_NE(listener.Open(SerialPortInfo{4, line.SlavePath(), {}}), nullptr);
}

TEST(PortListener, APortACaptureHasOpenIsBusy) {
    TempDriveMap map;
    PtyLine line;
    const SerialPortInfo com4 = line.AsComPort(map, 4);
    TermiosSerialPort capture(map.Drives());
    capture.SetPortNumber(4);
    capture.Open();
    TermiosPortListener listener;
    EXPECT_EQ(Unavailable(listener, com4), "the port is in use by another program");
    capture.Close();
    EXPECT_NE(listener.Open(com4), nullptr);
}

TEST(PortListener, MissingDevicesAndPlainFilesAreRefusedWithTheReason) {
    TempDriveMap map;
    TermiosPortListener listener;
    EXPECT_EQ(Unavailable(listener, SerialPortInfo{5, map.DataHome() / "unplugged", {}}),
              "the device does not exist");
    EXPECT_EQ(Unavailable(listener, SerialPortInfo{6, map.WriteFile("plain.txt", "x"), {}}),
              "it is not a serial device");
}

TEST(PortListener, ALineThatGoesAwayIsReported) {
    TempDriveMap map;
    auto line = std::make_unique<PtyLine>();
    TermiosPortListener listener;
    const std::unique_ptr<ListenedPort> port = listener.Open(line->AsComPort(map, 4));
    port->Listen(LineSettings{});
    line.reset();  // master and the held slave closed: the line hangs up
    try {
        port->Read();
        ADD_FAILURE() << "a hung-up line read as a quiet one";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("went away"), std::string::npos) << error.what();
    }
}

TEST(DeviceHolders, TheProcessAtTheOtherEndOfAPseudoTerminalIsNoReader) {
    // A child that makes its own pseudo-terminal and holds both ends, as a simulator does.
    int path[2];
    int hold[2];
    ASSERT_EQ(::pipe(path), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t console = ::fork();
    ASSERT_GE(console, 0);
    if (console == 0) {
        ::close(path[0]);
        ::close(hold[1]);
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(master);
        ::unlockpt(master);
        const char* slave = ::ptsname(master);
        const int held = ::open(slave, O_RDWR | O_NOCTTY);
        (void)held;
        ::write(path[1], slave, std::strlen(slave) + 1);
        char done;
        ::read(hold[0], &done, 1);  // until the test closes its end
        ::_exit(0);
    }
    ::close(path[1]);
    ::close(hold[0]);
    char slave[128] = {};
    ASSERT_GT(::read(path[0], slave, sizeof slave - 1), 0);
    ::close(path[0]);

    const std::vector<DeviceHolder> holders = OtherHoldersOf(slave);
    ::close(hold[1]);
    ::waitpid(console, nullptr, 0);
    EXPECT_TRUE(holders.empty()) << "process " << holders.front().pid;
}

}  // namespace
}  // namespace ares
