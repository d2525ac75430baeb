// The serial device under a running capture, on a pseudo-terminal standing in for the line:
// the device vanishes (its other end closed, as when a USB adapter is pulled) and a new one
// comes in its place, or never does; or the port cannot be opened (busy, missing, not
// permitted, not a serial device). And the bytes waiting in the port when the session goes
// offline are taken, not dropped with the port.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

#include "FaultTools.h"
#include "capture/CaptureReport.h"
#include "capture/CaptureSession.h"
#include "capture/LaneBoardModel.h"
#include "capture/OperatorDesk.h"
#include "platform/TermiosSerialPort.h"
#include "platform/UniqueFd.h"
#include "store/ResultsSchema.h"
#include "store/ResultsStore.h"
#include "support/CaptureFakes.h"
#include "support/ChildChecks.h"
#include "support/ConsoleMessages.h"
#include "support/PtyMaster.h"
#include "support/ResultsRows.h"
#include "support/TempDriveMap.h"

namespace ares::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr auto kYes = testing::ScriptedOperator::Reply::Yes;
constexpr auto kNo = testing::ScriptedOperator::Reply::No;

// A pseudo-terminal whose slave end only the port under test opens, so that it behaves as
// a serial device does: what waits in it is dropped when the last user closes it.
class ConsoleLine {
public:
    ConsoleLine() : m_pty(OpenPtyMaster()) {}
    const std::string& SlavePath() const { return m_pty.slavePath; }

    void Send(const std::string& bytes) { m_pty.Send(bytes); }

    // The console's end goes away.
    void Vanish() { m_pty.master.Reset(); }

private:
    PtyMaster m_pty;
};

class SerialFault : public ::testing::Test {
public:
    SerialFault() {
        fs::create_directories(map.C() / "meet");
        CreateResultsDatabase(map.C() / "meet" / "results.db");
        LinkPort(7, console.SlavePath());
    }

    CapturePeers Peers() {
        CapturePeers peers{map.Drives(), store, comm, board, timer};
        peers.clockMs = [this] { return nowMs; };
        return peers;
    }

    void LinkPort(int port, const fs::path& device) {
        fs::create_symlink(device, map.Drives().DosDevices() / ("com" + std::to_string(port)));
    }

    std::vector<StoredRow> Rows() const { return ReadStoredRows(map.C() / "meet" / "results.db"); }
    std::string Log() const { return ReadFile(map.C() / "tmp" / "ares.log"); }

    void LoadOnPort(int port) {
        desk.Load("c:\\meet\\results.db", "M1");
        op.inputAnswers = {std::to_string(port)};
        desk.ChangeComPort();
        op.messages.clear();
    }

    void GoOnline(testing::ScriptedOperator::Reply log, testing::ScriptedOperator::Reply store) {
        op.replies = {log, store};
        desk.GoOnline();
    }

    // The console sends; returns once the port has all of it waiting.
    void Send(const std::string& bytes) { SendOn(console, bytes); }

    void SendOn(ConsoleLine& line, const std::string& bytes) {
        const int before = comm.BytesWaiting();
        line.Send(bytes);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (comm.BytesWaiting() < before + static_cast<int>(bytes.size())) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the bytes did not arrive";
            ::poll(nullptr, 0, 1);
        }
    }

    TempDriveMap map;
    ConsoleLine console;
    ResultsStore store{map.Drives()};
    TermiosSerialPort comm{map.Drives()};
    ScriptedOperator op;
    LaneBoardModel board;
    FakeTimer timer;
    FakeLifetime lifetime;
    // The session's clock: ticks move it by half a second, without waiting.
    int64_t nowMs = 0;
    CaptureSession session{Peers()};
    OperatorDesk desk{session, op, lifetime};
    std::optional<TermiosSerialPort> otherProgram;
    ImmutableFiles immutable;
};

StoredRow Stored(double event, double lane, const std::string& time) {
    return StoredRow{"M1", "1", "A", "T", event, 1, lane, 1, time, " 1"};
}

// The console's adapter as the desk links it, by the name that stays the same whichever
// socket it is plugged into: COM5 -> by-id/console -> the device. Pulling the adapter takes
// the device and its by-id name away, and the COM link dangles until it is plugged in again.
class PulledAdapter : public SerialFault {
public:
    PulledAdapter() {
        fs::create_directories(ById().parent_path());
        fs::create_symlink(console.SlavePath(), ById());
        LinkPort(5, ById());
    }

    fs::path ById() const { return map.DataHome() / "by-id" / "console"; }

    void Pull() {
        console.Vanish();
        fs::remove(ById());
    }

    void PlugIn(const ConsoleLine& line) { fs::create_symlink(line.SlavePath(), ById()); }

    // Seconds pass, a tick every half second.
    void Ticks(int seconds) {
        for (int i = 0; i < 2 * seconds; ++i) {
            nowMs += 500;
            desk.PollTick();
        }
    }
};

TEST_F(PulledAdapter, ThePortIsWaitedForAndReadOnceANewDeviceIsInItsPlaceMidHeat) {
    LoadOnPort(5);
    GoOnline(kYes, kYes);
    ASSERT_EQ(op.messages, std::vector<std::string>{"Opening COM5 Settings 9600 N 8 1"});
    op.messages.clear();
    const std::string before = Heading("A", "  3", " 1") + Lane("1", " 1", "      30.00 ");
    const std::string torn = Lane("2", " 1", "      30.40 ").substr(0, 12);
    Send(before + torn);
    Ticks(1);
    ASSERT_EQ(Rows().size(), 1u);

    Pull();
    Ticks(3);
    EXPECT_FALSE(session.Ended());
    EXPECT_TRUE(op.messages.empty()) << "no box waits for the operator";
    EXPECT_TRUE(comm.IsOpen() == false && session.Status().adapterGoneSinceMs);
    EXPECT_EQ(session.Status().mode, CaptureMode::Online);

    // Seconds later a new device, in another socket, under the same name. The console may have
    // sent a heading while its adapter was away: the lane messages after the gap wait for the
    // next heading.
    ConsoleLine again;
    PlugIn(again);
    Ticks(1);
    ASSERT_TRUE(comm.IsOpen()) << "opened again within a second";
    EXPECT_FALSE(session.Status().adapterGoneSinceMs);
    // The rest of the heat; its first bytes are the tail of a lane message whose head went
    // with the old device.
    const std::string tail = Lane("3", " 1", "      30.90 ").substr(12);
    const std::string after = Lane("4", " 1", "      31.20 ") + Heading("A", "  3", " 2") +
                              Lane("5", " 1", "      32.00 ");
    SendOn(again, tail + after);
    Ticks(1);

    EXPECT_EQ(Rows(), (std::vector<StoredRow>{
                          Stored(3, 1, "      30.00 "),
                          StoredRow{"M1", "1", "A", "T", 3, 2, 5, 1, "      32.00 ", " 1"}}));
    EXPECT_EQ(session.Status().lanesWithoutHeading, 1u) << "lane 4, counted, in the log";
    EXPECT_EQ(Log(), before + torn + "\r\n<Console Adapter Gone>\r\n" + tail + after + "\r\n");
    EXPECT_TRUE(op.messages.empty());
    desk.GoOffline();
    EXPECT_FALSE(session.Ended());
}

TEST_F(PulledAdapter, GoneForGoodThenGoOfflineClosesQuietlyWithEverythingKept) {
    LoadOnPort(5);
    GoOnline(kYes, kYes);
    ASSERT_EQ(op.messages, std::vector<std::string>{"Opening COM5 Settings 9600 N 8 1"});
    op.messages.clear();
    const std::string first = Heading("A", "  6", " 1") + Lane("3", " 1", "      32.00 ");
    Send(first);
    Ticks(1);
    Pull();
    Ticks(10);
    ASSERT_TRUE(session.Status().adapterGoneSinceMs);

    desk.GoOffline();
    EXPECT_TRUE(op.messages.empty());
    EXPECT_FALSE(session.Ended());
    EXPECT_EQ(session.Status().mode, CaptureMode::Offline);
    EXPECT_FALSE(session.Status().adapterGoneSinceMs);
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{Stored(6, 3, "      32.00 ")}));
    EXPECT_EQ(Log(), first + "\r\n<Console Adapter Gone>\r\n");
    EXPECT_EQ(IntegrityCheck(map.C() / "meet" / "results.db"), "ok");

    desk.EndSession();
    EXPECT_EQ(lifetime.exitStatus, 0);
}

// Why a port cannot be opened at go-online, and the words the report uses for it.
struct PortTrouble {
    std::string name;
    // Leaves COM9 unusable; false when this machine cannot (the test is then skipped).
    std::function<bool(SerialFault&)> arrange;
    std::string reason;
    // Run as the operator's user in a child process, where permission bits hold.
    bool asUnprivilegedUser = false;
};

void PrintTo(const PortTrouble& c, std::ostream* out) {
    *out << c.name;
}

class PortCannotOpen : public SerialFault, public ::testing::WithParamInterface<PortTrouble> {};

TEST_P(PortCannotOpen, AtGoOnlineIsReportedAndEndsWithEarlierWorkKept) {
    const auto twoSessions = [&] {
        LoadOnPort(7);
        GoOnline(kYes, kYes);
        const std::string first = Heading("A", "  5", " 1") + Lane("2", " 1", "      31.00 ");
        Send(first);
        desk.GoOffline();
        ASSERT_EQ(Rows().size(), 1u);

        if (!GetParam().arrange(*this)) {
            GTEST_SKIP() << "this file system or user cannot make files immutable";
        }
        op.inputAnswers = {"9"};
        desk.ChangeComPort();
        op.messages.clear();
        GoOnline(kYes, kYes);
        ASSERT_EQ(op.messages.size(), 2u);
        EXPECT_EQ(op.messages[0], "Opening COM9 Settings 9600 N 8 1");
        EXPECT_THAT(op.messages[1], StartsWith("Cannot open COM9 ("));
        EXPECT_THAT(op.messages[1], HasSubstr(GetParam().reason));
        EXPECT_TRUE(session.Ended());
        EXPECT_EQ(Rows(), (std::vector<StoredRow>{Stored(5, 2, "      31.00 ")}));
        EXPECT_EQ(Log(), first + "\r\n<Start of Session>\r\n");
    };
    if (GetParam().asUnprivilegedUser) {
        HandOverToUnprivilegedUser(map.DataHome());
        // The console's line is the operator's too, as a serial device in the dialout group is.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(console.SlavePath().c_str(), kUnprivilegedUser, kUnprivilegedGroup),
                      0);
        }
        RunAsUnprivilegedUser(twoSessions);
    } else {
        twoSessions();
    }
}

bool OtherProgramHoldsIt(SerialFault& t) {
    t.LinkPort(9, t.console.SlavePath());
    t.otherProgram.emplace(t.map.Drives());
    t.otherProgram->SetPortNumber(9);
    t.otherProgram->Open();
    return true;
}

bool DeviceMissing(SerialFault& t) {
    t.LinkPort(9, t.map.DataHome() / "unplugged");
    return true;
}

// Permission bits do not stop root; the immutable attribute does.
bool NotPermitted(SerialFault& t) {
    const fs::path device = t.map.WriteFile("locked-port", "x");
    t.LinkPort(9, device);
    if (::geteuid() != 0) {
        fs::permissions(device, fs::perms::none);
        return true;
    }
    return t.immutable.Set(device);
}

bool NotASerialDevice(SerialFault& t) {
    t.LinkPort(9, t.map.WriteFile("not-a-port", "x"));
    return true;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PortCannotOpen,
    ::testing::Values(
        PortTrouble{"Busy", OtherProgramHoldsIt, "in use by another program"},
        PortTrouble{"DeviceMissing", DeviceMissing, "the device does not exist"},
        PortTrouble{"NotPermitted", NotPermitted, "permission denied"},
        PortTrouble{"NotPermittedToTheOperator", NotPermitted, "permission denied", true},
        PortTrouble{"NotASerialDevice", NotASerialDevice, "it is not a serial device"}),
    [](const auto& info) { return info.param.name; });

TEST_F(SerialFault, GoingOfflineTakesTheBytesWaitingInThePort) {
    LoadOnPort(7);
    GoOnline(kYes, kYes);
    const std::string waiting = Heading("A", "  6", " 1") + Lane("3", " 1", "      32.00 ");
    Send(waiting);
    desk.GoOffline();
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{Stored(6, 3, "      32.00 ")}));
    EXPECT_EQ(Log(), waiting + "\r\n");
    EXPECT_FALSE(comm.IsOpen());
}

}  // namespace
}  // namespace ares::testing
