// Watching the console's line from the capture session, on a clock the test moves: when the
// console was last heard, the notice of a silent console (it appears and clears), an adapter
// pulled and plugged in again without the operator, and the status line the windows show.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "capture/CaptureReport.h"
#include "capture/CaptureStatusText.h"
#include "support/CaptureSessionFixture.h"

namespace ares::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::string_literals;

// SOH DC2 "9" DC4, "TP", EOT: the keep-alive a console sends between races.
const std::string kKeepAlive = "\x01\x12\x39\x14TP\x04"s;

// 2026-06-01 08:00:00 UTC, the wall clock when the test's steady clock reads 0.
constexpr int64_t kWallAtZero = 1'780'300'800'000;

// The local time of day, worked out here apart from the program's own formatting.
std::string TimeOfDay(int64_t wallMs) {
    const std::time_t seconds = wallMs / 1000;
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", std::localtime(&seconds));
    return text;
}

class RecordingStatusDisplay : public CaptureStatusDisplay {
public:
    void ShowCaptureStatus(const CaptureStatus& status) override { shown.push_back(status); }
    std::vector<CaptureStatus> shown;
};

class ConsoleLineTest : public CaptureSessionFixture {
protected:
    CapturePeers Peers() {
        CapturePeers peers{map.Drives(), store, serial, board, timer};
        peers.statusDisplay = &display;
        peers.clockMs = [this] { return nowMs; };
        peers.wallClockMs = [this] { return kWallAtZero + nowMs; };
        return peers;
    }

    void Online(ScriptedOperator::Reply log = kYes) {
        lineDesk.Load(kDatabasePath, "M1");
        op.replies = {log, kYes};
        lineDesk.GoOnline();
        op.messages.clear();
    }

    // Half a second passes, in which the console sends these bytes; then the tick.
    void Tick(const std::string& bytes = "") {
        nowMs += 500;
        serial.queue += bytes;
        lineDesk.PollTick();
    }

    const CaptureStatus& Shown() const { return display.shown.back(); }

    int64_t nowMs = 0;
    RecordingStatusDisplay display;
    CaptureSession line{Peers()};
    OperatorDesk lineDesk{line, op, lifetime};
};

TEST_F(ConsoleLineTest, TheSilenceNoticeAppearsAfterFiveQuietSecondsAndClearsWhenHeard) {
    Online();
    // Nothing heard since going online is a silence too.
    for (int i = 0; i < 9; ++i) Tick();
    EXPECT_FALSE(Shown().silentSinceMs) << "4.5 s is not yet a silence";
    Tick();
    ASSERT_TRUE(Shown().silentSinceMs);
    EXPECT_EQ(*Shown().silentSinceMs, kWallAtZero) << "silent since going online";
    EXPECT_FALSE(Shown().lastHeardMs) << "never heard";

    // Keep-alives once a second: heard, never silent; each read that brings bytes is stamped.
    for (int second = 0; second < 10; ++second) {
        Tick(kKeepAlive);
        EXPECT_FALSE(Shown().silentSinceMs);
        EXPECT_EQ(Shown().lastHeardMs, kWallAtZero + nowMs);
        Tick();
        EXPECT_EQ(Shown().lastHeardMs, kWallAtZero + nowMs - 500) << "a quiet read stamps nothing";
    }
    const int64_t lastHeard = *Shown().lastHeardMs;
    EXPECT_EQ(DescribeStatusNotices(Shown()), "");

    // The console goes quiet: the notice comes once 5 s have passed, and is shown once.
    while (nowMs < lastHeard - kWallAtZero + 4500) Tick();
    EXPECT_FALSE(Shown().silentSinceMs);
    const size_t shownBefore = display.shown.size();
    Tick();
    ASSERT_TRUE(Shown().silentSinceMs);
    EXPECT_EQ(*Shown().silentSinceMs, lastHeard);
    EXPECT_EQ(DescribeStatusNotices(Shown()), "The console has not been heard since " +
                                                  TimeOfDay(lastHeard) +
                                                  ": check that it is switched on and that its "
                                                  "cable is in.");
    for (int i = 0; i < 20; ++i) Tick();
    EXPECT_EQ(display.shown.size(), shownBefore + 1) << "told at the change, not at every tick";
    EXPECT_TRUE(op.messages.empty()) << "no box stops the desk";

    Tick(kKeepAlive);
    EXPECT_FALSE(Shown().silentSinceMs) << "the notice clears as soon as the console is heard";
    EXPECT_EQ(DescribeStatusNotices(Shown()), "");
    const int64_t heardAgain = kWallAtZero + nowMs;

    // Offline nothing is expected on the line.
    lineDesk.GoOffline();
    for (int i = 0; i < 20; ++i) Tick();
    EXPECT_FALSE(Shown().silentSinceMs);
    EXPECT_EQ(Shown().lastHeardMs, heardAgain) << "the last time heard stays known";

    // An older console sends no keep-alives: once heard, its quiet between races is no
    // silence; nothing heard at all since going online still is.
    Online();
    for (int i = 0; i < 10; ++i) Tick();
    EXPECT_TRUE(Shown().silentSinceMs);
    Tick(Heading("A", "  1", " 1") + Lane("1", " 1", "      30.00 "));
    for (int i = 0; i < 60; ++i) Tick();
    EXPECT_FALSE(Shown().silentSinceMs) << "a minute between races";
    EXPECT_EQ(Shown().lastHeardMs, kWallAtZero + nowMs - 30000);
}

TEST_F(ConsoleLineTest, APulledAdapterIsWaitedForAndCaptureGoesOnWithoutTheOperator) {
    Online();
    const std::string lane1 = Lane("1", " 1", "      30.00 ");
    const std::string torn = Lane("2", " 1", "      30.50 ").substr(0, 10);
    Tick(Heading("A", "  1", " 1") + lane1 + torn);
    const std::string firstLine = Heading("A", "  1", " 1") + lane1 + torn;
    ASSERT_EQ(Rows().size(), 1u);

    serial.Unplug();
    Tick();
    EXPECT_FALSE(line.Ended());
    EXPECT_TRUE(op.messages.empty()) << "nothing waits for the operator";
    ASSERT_TRUE(Shown().adapterGoneSinceMs);
    EXPECT_EQ(*Shown().adapterGoneSinceMs, kWallAtZero + nowMs);
    EXPECT_EQ(Shown().mode, CaptureMode::Online);
    EXPECT_THAT(DescribeStatusNotices(Shown()),
                StartsWith("console adapter gone \xE2\x80\x94 waiting for it."));
    EXPECT_THAT(DescribeStatusLine(Shown()), StartsWith("Online, waiting for the console adapter"));
    EXPECT_EQ(Log(), firstLine + "\r\n<Console Adapter Gone>\r\n");

    // Gone for five seconds: tried once a second, the board, database and log kept.
    const int opensBefore = serial.opens;
    for (int i = 0; i < 10; ++i) Tick();
    EXPECT_EQ(serial.opens, opensBefore);
    EXPECT_TRUE(Shown().adapterGoneSinceMs);
    EXPECT_FALSE(Shown().silentSinceMs) << "the adapter gone says it all";
    EXPECT_TRUE(store.TimeRecordOpen());

    // Back: the console's next bytes begin with the tail of a lane message whose head was
    // sent while the adapter was away. Joined to the head torn off before the gap it would be
    // a lane message of 21 bytes with a time the console never sent.
    serial.PlugIn();
    Tick();
    Tick();
    EXPECT_FALSE(Shown().adapterGoneSinceMs);
    EXPECT_EQ(DescribeStatusNotices(Shown()), "");
    const std::string tail = Lane("3", " 1", "      31.00 ").substr(10);
    const std::string lane4 = Lane("4", " 1", "      31.50 ");
    Tick(tail + Heading("A", "  1", " 1") + lane4);
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{Row("M1", "A", 1, 1, 1, 1, "      30.00 "),
                                              Row("M1", "A", 1, 1, 4, 1, "      31.50 ")}));
    EXPECT_EQ(board.LaneText(4), "4");
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(Log(), firstLine + "\r\n<Console Adapter Gone>\r\n" + tail +
                         Heading("A", "  1", " 1") + lane4 + "\r\n");

    // The replay of that log breaks the stream off at the gap line as the capture did: the
    // same times, the two pieces the gap tore reported, the line itself no noise.
    session.SetStoreTimes(true);
    op.pickedFile = "c:\\tmp\\ares.log";
    desk.ReplayLog();
    EXPECT_EQ(op.messages,
              (std::vector<std::string>{DescribeUndecodable(torn), DescribeUndecodable(tail)}));
    const std::vector<StoredRow> rows = Rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2], Row(std::nullopt, "A", 1, 1, 1, 1, "      30.00 "));
    EXPECT_EQ(rows[3], Row(std::nullopt, "A", 1, 1, 4, 1, "      31.50 "));
}

TEST_F(ConsoleLineTest, AnAdapterGoneForGoodLeavesGoingOfflineAndEndingAsUsual) {
    Online();
    Tick(Heading("A", "  2", " 1") + Lane("5", " 1", "      40.00 "));
    serial.Unplug();
    for (int i = 0; i < 20; ++i) Tick();
    ASSERT_TRUE(Shown().adapterGoneSinceMs);

    lineDesk.GoOffline();
    EXPECT_TRUE(op.messages.empty()) << "offline closes quietly";
    EXPECT_FALSE(line.Ended());
    EXPECT_EQ(Shown().mode, CaptureMode::Offline);
    EXPECT_FALSE(Shown().adapterGoneSinceMs);
    EXPECT_EQ(DescribeStatusNotices(Shown()), "");
    EXPECT_FALSE(store.TimeRecordOpen());
    // Offline nothing is tried any more, even with the adapter back.
    serial.PlugIn();
    const int opensBefore = serial.opens;
    for (int i = 0; i < 10; ++i) Tick();
    EXPECT_EQ(serial.opens, opensBefore);
    EXPECT_FALSE(serial.IsOpen());
    EXPECT_EQ(Rows().size(), 1u);

    // Online again; the adapter goes; "Go Online" while it is away goes on waiting for it,
    // and the end ends as usual.
    op.replies = {kNo, kYes};
    lineDesk.GoOnline();
    serial.Unplug();
    Tick();
    ASSERT_TRUE(Shown().adapterGoneSinceMs);
    op.replies = {kNo, kYes};
    lineDesk.GoOnline();
    EXPECT_FALSE(line.Ended());
    EXPECT_TRUE(Shown().adapterGoneSinceMs);
    for (int i = 0; i < 4; ++i) Tick();
    lineDesk.EndSession();
    EXPECT_EQ(lifetime.exitStatus, 0);
    EXPECT_EQ(op.messages, std::vector<std::string>(2, "Opening COM1 Settings 9600 N 8 1"));
    EXPECT_EQ(Rows().size(), 1u);
}

// Found gone only as the port is closed, it is said as any failure of the port then; gone
// before, it was said already.
TEST_F(ConsoleLineTest, AnAdapterFoundGoneAtTheCloseIsSaidOnceAndTheCommandGoesOn) {
    for (const bool ending : {false, true}) {
        SCOPED_TRACE(ending ? "End" : "Go Offline");
        Online();
        Tick(Heading("A", "  2", " 1") + Lane("5", " 1", "      40.00 "));
        serial.Unplug();
        if (ending) {
            lineDesk.EndSession();
            EXPECT_EQ(lifetime.exitStatus, 0);
        } else {
            lineDesk.GoOffline();
            EXPECT_FALSE(line.Ended());
            EXPECT_EQ(Shown().mode, CaptureMode::Offline);
        }
        EXPECT_EQ(op.messages, std::vector<std::string>{
                                   "COM1 (/dev/pts/9): the serial device was lost (Input/output "
                                   "error)\nThe port is closed without what waited in it; "
                                   "everything read before is kept."});
        EXPECT_EQ(Log(), Heading("A", "  2", " 1") + Lane("5", " 1", "      40.00 ") +
                             "\r\n<Console Adapter Gone>\r\n");
        EXPECT_FALSE(serial.IsOpen());
        serial.PlugIn();
        std::filesystem::remove(LogHost());
    }
    EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(ConsoleLineTest, TheStatusLineSaysWhatTheSessionDoesAndIsToldOnlyItsChanges) {
    lineDesk.Load(kDatabasePath, "M1");
    EXPECT_EQ(DescribeStatusLine(Shown()),
              "Offline (next: COM1 at 9600,N,8,1); storing off; console not heard yet");
    op.inputAnswers = {"5"};
    lineDesk.ChangeComPort();
    EXPECT_EQ(Shown().portNumber, 5);

    op.replies = {kNo, kYes};
    lineDesk.GoOnline();
    EXPECT_EQ(DescribeStatusLine(Shown()),
              "Online on COM5 at 9600,N,8,1; storing on; none waiting for the database; console "
              "not heard yet");
    line.SetWebBoardState("web board: serving on http://127.0.0.1:8080/");
    Tick(kKeepAlive);
    EXPECT_EQ(DescribeStatusLine(Shown()),
              "Online on COM5 at 9600,N,8,1; storing on; none waiting for the database; console "
              "last heard " +
                  TimeOfDay(kWallAtZero + nowMs) +
                  "; web board: serving on http://127.0.0.1:8080/");
    EXPECT_EQ(DescribeStatusLine(Shown(), false),
              "Online on COM5 at 9600,N,8,1; storing on; none waiting for the database; web "
              "board: serving on http://127.0.0.1:8080/");

    const size_t told = display.shown.size();
    Tick();
    Tick();
    EXPECT_EQ(display.shown.size(), told) << "nothing changed, nothing told";

    op.inputAnswers = {"9600,E,7,1"};
    lineDesk.ChangeLineSettings();
    EXPECT_EQ(Shown().lineSettings.Text(), "9600,E,7,1");
    op.inputAnswers = {"7"};
    lineDesk.ChangeComPort();
    EXPECT_EQ(Shown().portNumber, 5) << "the port read stays until the next go-online";

    lineDesk.GoOffline();
    lineDesk.StartRawCapture();
    EXPECT_THAT(DescribeStatusLine(Shown()),
                StartsWith("Raw capture on COM7 at 9600,E,7,1, nothing decoded; storing off"));
}

}  // namespace
}  // namespace ares::testing
