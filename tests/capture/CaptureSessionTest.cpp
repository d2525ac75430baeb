#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frontend/ReplayProgress.h"
#include "support/CaptureSessionFixture.h"

namespace ares::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class CaptureSessionTest : public CaptureSessionFixture {};

// ---- load and the COM port -------------------------------------------------------------

TEST_F(CaptureSessionTest, LoadShowsTheDatabasePathOpensItAndTakesTheMeetCode) {
    desk.Load("c:\\meet\\results.db", "SWIM26");
    EXPECT_EQ(op.messages, std::vector<std::string>{"c:\\meet\\results.db"});
    EXPECT_EQ(board.Caption(), "Dodu Zezu Rizodev Erorud - COM1");
    EXPECT_EQ(session.PortNumber(), 1);
    EXPECT_TRUE(store.IsOpen());
    EXPECT_EQ(session.MeetCode(), "SWIM26");
    EXPECT_FALSE(timer.Ticking()) << "nothing ticks before a session starts";
    EXPECT_EQ(lifetime.ends, 0);
}

TEST_F(CaptureSessionTest, LoadOfAMissingDatabaseShowsTheErrorAndEndsTheProgram) {
    desk.Load("c:\\missing.db", "M1");
    ASSERT_EQ(op.messages.size(), 2u);
    EXPECT_EQ(op.messages[0], "c:\\missing.db");
    EXPECT_NE(op.messages[1].find("missing.db"), std::string::npos) << op.messages[1];
    EXPECT_EQ(lifetime.ends, 1);
    EXPECT_EQ(lifetime.exitStatus, 1);
    EXPECT_TRUE(session.Ended());
    desk.GoOnline();
    EXPECT_TRUE(op.questions.empty()) << "no event runs after the end";
}

struct PortCase {
    std::string name;
    std::string answer;
    int16_t port;
    std::string caption;
};

class ComPortAnswers : public CaptureSessionTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(ComPortAnswers, SetPortNumberAndCaption) {
    LoadWithMeet();
    op.inputAnswers = {GetParam().answer};
    desk.ChangeComPort();
    EXPECT_EQ(op.prompts, std::vector<std::string>{"Enter com port number"});
    EXPECT_EQ(session.PortNumber(), GetParam().port);
    EXPECT_EQ(board.Caption(), "Dodu Zezu Rizodev Erorud - COM" + GetParam().caption);
    EXPECT_TRUE(op.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, ComPortAnswers,
                         ::testing::Values(PortCase{"number", "3", 3, "3"},
                                           PortCase{"letters", "abc", 0, ""},
                                           PortCase{"cancelled", "", 0, ""},
                                           PortCase{"halfRoundsDownToEven", "2.5", 2, "2"},
                                           PortCase{"halfRoundsUpToEven", "3.5", 4, "4"},
                                           PortCase{"leadingBlanks", "   7", 7, "7"},
                                           PortCase{"negative", "-2", -2, "-2"},
                                           PortCase{"numberThenLetters", "12abc", 12, "12"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(CaptureSessionTest, PortNumberThatDoesNotFitIsRefusedAndTheOldOneKept) {
    LoadWithMeet();
    op.inputAnswers = {"5", "40000"};
    desk.ChangeComPort();
    desk.ChangeComPort();
    EXPECT_EQ(session.PortNumber(), 5);
    EXPECT_EQ(board.Caption(), "Dodu Zezu Rizodev Erorud - COM5");
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_NE(op.messages[0].find("40000"), std::string::npos);
    EXPECT_FALSE(session.Ended());
}

TEST_F(CaptureSessionTest, ChangingThePortWhileOnlineChangesOnlyTheCaption) {
    LoadWithMeet();
    GoOnline(kNo, kNo);
    op.inputAnswers = {"3"};
    desk.ChangeComPort();
    EXPECT_EQ(board.Caption(), "Dodu Zezu Rizodev Erorud - COM3");
    EXPECT_TRUE(serial.IsOpen());
    EXPECT_EQ(serial.PortNumber(), 1);
}

// ---- going online and offline ----------------------------------------------------------

TEST_F(CaptureSessionTest, GoOnlineWithNoToBothOpensThePortOnly) {
    LoadWithMeet();
    GoOnline(kNo, kNo);
    EXPECT_EQ(op.questions, (std::vector<std::string>{"Create communications log file?",
                                                      "Create results database?"}));
    EXPECT_EQ(op.messages, std::vector<std::string>{"Opening COM1 Settings 9600 N 8 1"});
    EXPECT_FALSE(session.LogOpen());
    EXPECT_FALSE(session.StoreTimes());
    EXPECT_FALSE(store.TimeRecordOpen());
    EXPECT_TRUE(serial.IsOpen());
    EXPECT_EQ(serial.openedPort, 1);
    EXPECT_EQ(serial.settings.Text(), "9600,N,8,1");
    EXPECT_EQ(timer.interval, 500);
    EXPECT_TRUE(timer.Ticking());
    EXPECT_FALSE(fs::exists(map.C() / "tmp" / "ares.log"));
}

TEST_F(CaptureSessionTest, LogIsCreatedThenAppendedWithASessionLine) {
    LoadWithMeet();
    GoOnline(kYes, kNo);
    Receive("ab\x04"s);
    Receive("cd"s);
    desk.GoOffline();
    EXPECT_EQ(ReadFile(map.C() / "tmp" / "ares.log"), "ab\x04\r\ncd\r\n"s);

    GoOnline(kYes, kNo);
    Receive("ef"s);
    desk.GoOffline();
    EXPECT_EQ(ReadFile(map.C() / "tmp" / "ares.log"),
              "ab\x04\r\ncd\r\n<Start of Session>\r\nef\r\n"s);
}

TEST_F(CaptureSessionTest, GoOfflineClosesEverythingOnceAndTheTimerKeepsTicking) {
    LoadWithMeet();
    GoOnline(kYes, kYes);
    EXPECT_TRUE(store.TimeRecordOpen());
    desk.GoOffline();
    EXPECT_FALSE(serial.IsOpen());
    EXPECT_FALSE(store.TimeRecordOpen());
    EXPECT_FALSE(session.LogOpen());
    EXPECT_TRUE(timer.Ticking());
    desk.GoOffline();
    EXPECT_EQ(op.messages.size(), 1u) << "only the Opening COM box";
    // The port is closed: ticks find nothing, even with bytes pending in the fake driver.
    serial.queue = Heading("A", "  1", " 1");
    desk.PollTick();
    EXPECT_TRUE(session.CurrentResult().kindOfTime.empty());
    EXPECT_TRUE(session.StoreTimes()) << "keeps its value after going offline";
}

TEST_F(CaptureSessionTest, QuestionClosedFromTheFrameKeepsThePreviousAnswer) {
    LoadWithMeet();
    GoOnline(ScriptedOperator::Reply::ClosedFromFrame, ScriptedOperator::Reply::ClosedFromFrame);
    EXPECT_FALSE(session.LogOpen()) << "no answer before: false";
    EXPECT_FALSE(session.StoreTimes());
    desk.GoOffline();
    GoOnline(kYes, ScriptedOperator::Reply::ClosedFromFrame);
    EXPECT_TRUE(session.StoreTimes()) << "the log question's Yes carries over";
}

TEST_F(CaptureSessionTest, TicksRunWhileAQuestionWaitsWithTheStateSoFar) {
    LoadWithMeet();
    desk.StartRawCapture();
    ASSERT_TRUE(session.RawCapture());
    // During the questions of a go-online the poll still runs in raw mode, with the log that
    // the first answer chose.
    op.onQuestion = [&](const std::string& question) {
        if (question == "Create results database?") Receive("raw!"s);
    };
    GoOnline(kYes, kNo);
    EXPECT_EQ(board.RawText(), "raw!");
    EXPECT_EQ(ReadFile(map.C() / "tmp" / "ares.log"), "raw!\r\n");
    EXPECT_FALSE(session.RawCapture());
}

// A tick while the operator answers may end the program (here the port fails); the command
// answered afterwards does nothing, whichever it is.
TEST_F(CaptureSessionTest, ACommandAnsweredAfterATickEndedTheProgramDoesNothing) {
    map.WriteFile("logs/replay.log", Heading("S", "  1", " 1") + Lane("1", " 1", "      30.00 "));
    const struct {
        const char* command;
        std::function<void(OperatorDesk&)> run;
    } cases[] = {
        {"Go Online", [](OperatorDesk& d) { d.GoOnline(); }},
        {"Change Com Port", [](OperatorDesk& d) { d.ChangeComPort(); }},
        {"Line Settings", [](OperatorDesk& d) { d.ChangeLineSettings(); }},
        {"Debug", [](OperatorDesk& d) { d.ReplayLog(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ResultsStore caseStore{map.Drives()};
        FakeSerial port;
        ScriptedOperator answers;
        FakeLifetime ends;
        CaptureSession s{CapturePeers{map.Drives(), caseStore, port, board, timer}};
        OperatorDesk d{s, answers, ends};
        d.Load(kDatabasePath, "M1");
        answers.replies = {kNo, kYes};
        d.GoOnline();
        ASSERT_FALSE(s.Ended());
        answers.replies = {kYes, kYes};
        answers.inputAnswers = {"5"};
        answers.pickedFile = "c:\\logs\\replay.log";
        answers.messages.clear();
        answers.onQuestion = [&](const std::string&) {
            if (s.Ended()) return;
            port.failRead = true;
            d.PollTick();
        };
        c.run(d);
        EXPECT_EQ(answers.messages,
                  std::vector<std::string>{"COM1 (/dev/pts/9): cannot read: Invalid argument"});
        EXPECT_EQ(ends.ends, 1);
        EXPECT_EQ(ends.exitStatus, 1);
        EXPECT_EQ(port.opens, 1) << "not opened again";
        EXPECT_EQ(s.PortNumber(), 1);
        EXPECT_EQ(s.CurrentLineSettings().Text(), "9600,N,8,1");
        EXPECT_FALSE(fs::exists(map.C() / "tmp" / "ares.log"));
        EXPECT_TRUE(Rows().empty()) << "nothing replayed";
    }
}

TEST_F(CaptureSessionTest, SecondGoOnlineWithoutGoingOfflineReopensPortAndLog) {
    LoadWithMeet();
    GoOnline(kYes, kYes);
    Receive("one"s);
    GoOnline(kYes, kYes);
    Receive("two"s);
    EXPECT_EQ(serial.opens, 2);
    EXPECT_TRUE(serial.IsOpen());
    EXPECT_EQ(session.PendingText(), "two") << "the new session starts with nothing pending";
    desk.GoOffline();
    EXPECT_EQ(ReadFile(map.C() / "tmp" / "ares.log"), "one\r\n<Start of Session>\r\ntwo\r\n");
}

TEST_F(CaptureSessionTest, PortThatCannotOpenIsReportedAndEndsTheProgram) {
    LoadWithMeet();
    serial.failOpen = true;
    GoOnline(kNo, kNo);
    ASSERT_EQ(op.messages.size(), 2u);
    EXPECT_EQ(op.messages[1], "COM1 (/dev/ttyS0): port in use");
    EXPECT_EQ(lifetime.exitStatus, 1);
}

TEST_F(CaptureSessionTest, MissingLogFolderIsReportedAndEndsTheProgram) {
    LoadWithMeet();
    fs::remove_all(map.C() / "tmp");
    GoOnline(kYes, kNo);
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_NE(op.messages[0].find("c:\\tmp\\ares.log"), std::string::npos) << op.messages[0];
    EXPECT_EQ(lifetime.exitStatus, 1);
    EXPECT_FALSE(serial.IsOpen());
}

// ---- the tick --------------------------------------------------------------------------

TEST_F(CaptureSessionTest, MessagesAreFramedAcrossTicks) {
    LoadWithMeet();
    GoOnline(kNo, kYes);
    const std::string heading = Heading("A", " 12", " 3");
    const std::string lane = Lane("4", " 2", "    1:02.37 ");
    const std::string next = Lane("5", " 2", "    1:03.00 ");
    Receive(heading + lane + next.substr(0, 7));
    EXPECT_EQ(Rows(), std::vector<StoredRow>{Row("M1", "A", 12, 3, 4, 2, "    1:02.37 ")});
    EXPECT_EQ(session.PendingText(), next.substr(0, 7));

    Receive(next.substr(7));
    EXPECT_EQ(session.PendingText(), "");
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(Rows()[1], Row("M1", "A", 12, 3, 5, 2, "    1:03.00 "));
    EXPECT_EQ(board.TimeText(4), "    1:02.37 ");
    EXPECT_EQ(board.LaneText(5), "5");
    EXPECT_EQ(board.LapText(5), " 2");
    EXPECT_EQ(board.PositionText(5), " 1");
    EXPECT_EQ(board.LaneText(6), "Lane") << "other rows untouched";
    EXPECT_EQ(board.EventHeading(), "Event") << "headings change only at the start of a heat";
}

TEST_F(CaptureSessionTest, OtherLengthsAreSkippedSilentlyButLogged) {
    LoadWithMeet();
    GoOnline(kYes, kYes);
    const std::string nineteen = std::string(18, 'x') + "\x04";
    const std::string twentyTwo = std::string(21, 'y') + "\x04";
    Receive(nineteen + twentyTwo +
            "\x01\x12"
            "9\x14TP\x04"s);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(session.CurrentResult(), AresResult{});
    desk.GoOffline();
    EXPECT_EQ(ReadFile(map.C() / "tmp" / "ares.log"), nineteen + twentyTwo +
                                                          "\x01\x12"
                                                          "9\x14TP\x04\r\n"s);
}

TEST_F(CaptureSessionTest, RawCaptureShowsTheLatestChunkOnlyAndDecodesNothing) {
    LoadWithMeet();
    GoOnline(kNo, kYes);
    desk.GoOffline();
    desk.StartRawCapture();
    EXPECT_EQ(op.questions.size(), 2u) << "raw capture asks nothing";
    Receive(Heading("S", "  5", " 2") + Lane("3", " 1", "      28.45 "));
    Receive("second"s);
    EXPECT_EQ(board.RawText(), "second");
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(board.LaneText(3), "Lane");
    EXPECT_EQ(session.PendingText(), "");
    desk.GoOffline();
    EXPECT_EQ(ReadFile(map.C() / "tmp" / "dccoms.log"),
              Heading("S", "  5", " 2") + Lane("3", " 1", "      28.45 ") + "\r\nsecond\r\n");
}

TEST_F(CaptureSessionTest, StartOfHeatClearsEarlierTimesOfThisMeetAndResetsTheBoard) {
    LoadWithMeet("M1");
    GoOnline(kNo, kYes);
    Receive(Heading("A", "  5", " 2") + Lane("1", " 1", "      30.00 ") +
            Heading("A", "  5", " 3") + Lane("2", " 1", "      31.00 "));
    desk.GoOffline();
    // Another meet's row for the same event and heat.
    desk.Load(kDatabasePath, "OTHER");
    GoOnline(kNo, kYes);
    Receive(Heading("A", "  5", " 2") + Lane("3", " 1", "      32.00 "));
    desk.GoOffline();
    desk.Load(kDatabasePath, "M1");
    GoOnline(kNo, kYes);
    ASSERT_EQ(Rows().size(), 3u);

    Receive(Heading("S", "  5", " 2") + Lane("0", " 0", "    0:00.00 "));
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], Row("M1", "A", 5, 3, 2, 1, "      31.00 "));
    EXPECT_EQ(rows[1], Row("OTHER", "A", 5, 2, 3, 1, "      32.00 "));
    EXPECT_EQ(rows[2], Row("M1", "S", 5, 2, 0, 0, "    0:00.00 "));
    EXPECT_EQ(board.EventHeading(), "Event:   5");
    EXPECT_EQ(board.HeatHeading(), "Heat:  2");
    for (int row = 0; row < 10; ++row) {
        EXPECT_EQ(board.LaneText(row), "");
        EXPECT_EQ(board.TimeText(row), "");
        EXPECT_EQ(board.LapText(row), "");
        EXPECT_EQ(board.PositionText(row), "");
    }
}

TEST_F(CaptureSessionTest, StartOfHeatWithoutStoringDeletesNothingButDecodes) {
    LoadWithMeet();
    GoOnline(kNo, kYes);
    Receive(Heading("A", "  5", " 2") + Lane("1", " 1", "      30.00 "));
    desk.GoOffline();
    GoOnline(kNo, kNo);
    Receive(Heading("S", "  5", " 2"));
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_EQ(session.CurrentResult().kindOfTime, "S");
}

TEST_F(CaptureSessionTest, NoTimeIsStoredButNotShown) {
    LoadWithMeet();
    GoOnline(kNo, kYes);
    Receive(Heading("A", "  7", " 1") + Lane("6", " 4", "       -.-- "));
    EXPECT_EQ(Rows(), std::vector<StoredRow>{Row("M1", "A", 7, 1, 6, 4, "       -.-- ")});
    EXPECT_EQ(board.LaneText(6), "Lane");
    EXPECT_EQ(board.TimeText(6), "Time");
}

TEST_F(CaptureSessionTest, LaneRowsAndTheHeadingBeforeAnyLane) {
    LoadWithMeet();
    GoOnline(kNo, kYes);
    // A lane before any heading has no heading of its own: it is neither stored under event
    // 0 heat 0 nor shown, only counted.
    Receive(Lane("0", " 1", "      25.00 "));
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(board.TimeText(0), "Time");
    EXPECT_EQ(session.Status().lanesWithoutHeading, 1u);
    Receive(Heading("A", "  1", " 1") + Lane("9", " 1", "      26.00 ") +
            Lane("X", " 1", "      27.00 "));
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], Row("M1", "A", 1, 1, 9, 1, "      26.00 "));
    EXPECT_EQ(board.TimeText(0), "      27.00 ") << "a letter lands in row 0";
    EXPECT_EQ(board.LaneText(0), "X");
    EXPECT_EQ(board.TimeText(9), "      26.00 ");
}

TEST_F(CaptureSessionTest, TwoHeadingsInARowTheSecondCounts) {
    LoadWithMeet();
    GoOnline(kNo, kYes);
    Receive(Heading("I", "  1", " 1", " 4") + Heading("A", "  2", " 3", " 5") +
            Lane("1", " 2", "      29.99 "));
    EXPECT_EQ(Rows(), std::vector<StoredRow>{Row("M1", "A", 2, 3, 1, 2, "      29.99 ", " 5")});
}

TEST_F(CaptureSessionTest, ClearDatabaseEmptiesEveryMeetAndStoringGoesOn) {
    LoadWithMeet();
    GoOnline(kNo, kYes);
    Receive(Heading("A", "  1", " 1") + Lane("1", " 1", "      30.00 "));
    desk.ClearDatabase();
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(op.questions.size() == 2u && op.messages.size() == 1u) << "nothing asked";
    Receive(Lane("2", " 1", "      31.00 "));
    EXPECT_EQ(Rows().size(), 1u) << "the session goes on storing after the clear";

    desk.GoOffline();
    EXPECT_FALSE(store.TimeRecordOpen());
    desk.ClearDatabase();
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(store.TimeRecordOpen()) << "offline: the table stays closed";
    EXPECT_FALSE(session.Ended());
}

TEST_F(CaptureSessionTest, FailureInATickIsReportedOnceAndWorkBeforeItStands) {
    LoadWithMeet();
    GoOnline(kYes, kYes);
    Receive(Heading("A", "  1", " 1") + Lane("1", " 1", "      30.00 "));
    serial.failRead = true;
    // Ticks that arrive while the operator reads the error must not pile up more boxes.
    op.onMessage = [&](const std::string&) { desk.PollTick(); };
    desk.PollTick();
    EXPECT_EQ(op.messages.back(), "COM1 (/dev/pts/9): cannot read: Invalid argument");
    EXPECT_EQ(op.messages.size(), 2u);
    EXPECT_EQ(lifetime.ends, 1);
    EXPECT_EQ(lifetime.exitStatus, 1);
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_EQ(ReadFile(map.C() / "tmp" / "ares.log"),
              Heading("A", "  1", " 1") + Lane("1", " 1", "      30.00 ") + "\r\n");
    EXPECT_FALSE(serial.IsOpen()) << "the port is released as the program ends";
}

// The port fails as the session goes offline or ends: it is closed quietly, the operator is
// told, and the command goes on (the program ends normally).
class PortFailingAtTheClose : public CaptureSessionTest,
                              public ::testing::WithParamInterface<bool> {};

TEST_P(PortFailingAtTheClose, ClosesItQuietlyAndSaysSo) {
    const bool ending = GetParam();
    LoadWithMeet();
    GoOnline(kYes, kYes);
    Receive(Heading("A", "  1", " 1") + Lane("1", " 1", "      30.00 "));
    NewMessages();
    serial.failRead = true;
    if (ending) {
        desk.EndSession();
    } else {
        desk.GoOffline();
    }
    EXPECT_EQ(NewMessages(), std::vector<std::string>{
                                 "COM1 (/dev/pts/9): cannot read: Invalid argument\nThe port is "
                                 "closed without what waited in it; everything read before is "
                                 "kept."});
    EXPECT_FALSE(serial.IsOpen());
    EXPECT_FALSE(session.LogOpen());
    EXPECT_EQ(Rows().size(), 1u);
    if (ending) {
        EXPECT_EQ(lifetime.exitStatus, 0);
    } else {
        EXPECT_FALSE(session.Ended());
        EXPECT_FALSE(store.TimeRecordOpen());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PortFailingAtTheClose, ::testing::Bool(), [](const auto& info) {
    return info.param ? std::string("End") : std::string("GoOffline");
});

// A serial device drops what waits in it when it is closed; closing the port must not be
// how a session ends or starts again while bytes wait.
class SerialThatDropsOnClose : public FakeSerial {
public:
    void Close() override {
        queue.clear();
        FakeSerial::Close();
    }
};

class WaitingBytesTest : public CaptureSessionTest {
protected:
    SerialThatDropsOnClose device;
    CaptureSession onDevice{CapturePeers{map.Drives(), store, device, board, timer}};
    OperatorDesk onDeviceDesk{onDevice, op, lifetime};

    void Online() {
        onDeviceDesk.Load(kDatabasePath, "M1");
        op.replies = {kYes, kYes};
        onDeviceDesk.GoOnline();
    }
};

TEST_F(WaitingBytesTest, GoingOfflineTakesThemFirst) {
    Online();
    device.queue = Heading("A", "  1", " 1") + Lane("1", " 1", "      30.00 ");
    onDeviceDesk.GoOffline();
    EXPECT_EQ(Rows(), std::vector<StoredRow>{Row("M1", "A", 1, 1, 1, 1, "      30.00 ")});
    EXPECT_EQ(ReadFile(map.C() / "tmp" / "ares.log"),
              Heading("A", "  1", " 1") + Lane("1", " 1", "      30.00 ") + "\r\n");
    EXPECT_FALSE(device.IsOpen());
}

TEST_F(WaitingBytesTest, GoingOnlineAgainKeepsThemForTheNewSession) {
    Online();
    device.queue = Heading("A", "  1", " 1") + Lane("1", " 1", "      30.00 ");
    op.replies = {kNo, kYes};
    onDeviceDesk.GoOnline();
    onDeviceDesk.PollTick();
    EXPECT_EQ(Rows(), std::vector<StoredRow>{Row("M1", "A", 1, 1, 1, 1, "      30.00 ")});
}

TEST_F(WaitingBytesTest, EndingTakesThemFirst) {
    Online();
    device.queue = Heading("A", "  1", " 1") + Lane("1", " 1", "      30.00 ");
    onDeviceDesk.EndSession();
    EXPECT_EQ(lifetime.exitStatus, 0);
    EXPECT_EQ(Rows(), std::vector<StoredRow>{Row("M1", "A", 1, 1, 1, 1, "      30.00 ")});
}

TEST_F(CaptureSessionTest, EndClosesTheDatabaseAndEndsTheProgram) {
    LoadWithMeet();
    GoOnline(kNo, kYes);
    desk.EndSession();
    EXPECT_FALSE(store.IsOpen());
    EXPECT_EQ(lifetime.ends, 1);
    EXPECT_EQ(lifetime.exitStatus, 0);
    EXPECT_FALSE(serial.IsOpen());
    Receive(Lane("1", " 1", "      30.00 "));
    EXPECT_TRUE(Rows().empty()) << "no tick after the end";
}

// ---- the replay ------------------------------------------------------------------------

class ReplayTest : public CaptureSessionTest {
protected:
    void Replay(const std::string& logBytes) {
        map.WriteFile("logs/replay.log", logBytes);
        op.pickedFile = "c:\\logs\\replay.log";
        desk.ReplayLog();
    }
};

TEST_F(ReplayTest, SessionLineBeforeTheFirstMessageIsPassedOverAndTheMessageDecoded) {
    LoadWithMeet();
    session.SetStoreTimes(true);
    const std::string heading = Heading("A", " 12", " 3");
    const std::string lane = Lane("4", " 2", "    1:02.37 ");
    Replay("<Start of Session>\r\n" + heading + lane + "\r\n");
    EXPECT_EQ(op.pickTitles, std::vector<std::string>{"Locate ARES comms log file"});
    EXPECT_TRUE(op.messages.empty()) << "the log's own line is not line noise";
    EXPECT_EQ(Rows(), std::vector<StoredRow>{Row(std::nullopt, "A", 12, 3, 4, 2, "    1:02.37 ")});
    EXPECT_EQ(lifetime.ends, 1);
    EXPECT_EQ(lifetime.exitStatus, 0);
}

TEST_F(ReplayTest, LinesJoinIntoTheStreamAndLineEndsAreDropped) {
    LoadWithMeet();
    session.SetStoreTimes(true);
    const std::string heading = Heading("A", "  3", " 1");
    const std::string lane1 = Lane("1", " 1", "      30.00 ");
    const std::string lane2 = Lane("2", " 1", "       -.-- ");
    // Split mid-message across lines; a lone CR inside a line ends the line there.
    Replay(heading.substr(0, 5) + "\r\n" + heading.substr(5) + lane1.substr(0, 9) + "\r" +
           lane1.substr(9) + lane2 + "\r\n" + Lane("3", " 1", "      33.00 ").substr(0, 10));
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u) << "the unfinished last message is never handled";
    EXPECT_EQ(rows[0], Row(std::nullopt, "A", 3, 1, 1, 1, "      30.00 "));
    EXPECT_EQ(rows[1], Row(std::nullopt, "A", 3, 1, 2, 1, "       -.-- "));
    EXPECT_EQ(board.TimeText(2), "       -.-- ") << "the replay shows no-times too";
    EXPECT_TRUE(op.messages.empty());
}

TEST_F(ReplayTest, FinishedPieceOfWrongLengthAtALineEndIsReportedOnceMoreTextFollows) {
    LoadWithMeet();
    const std::string nineteen = std::string(18, 'q') + "\x04";
    Replay(nineteen + "\r\n" + "\r\n" + Heading("A", "  1", " 1") +
           Lane("1", " 1", "      30.00 ") + "\r\n");
    ASSERT_EQ(op.messages.size(), 1u);
    std::string codes;
    for (int i = 0; i < 18; ++i) codes += " 113";
    EXPECT_EQ(op.messages[0], std::string(18, 'q') + "\u2404 <> " + codes + " 4");
    EXPECT_EQ(board.LaneText(1), "1");
    EXPECT_TRUE(Rows().empty()) << "a replay that does not store stores nothing";
}

TEST_F(ReplayTest, StartOfHeatHaltsThenClearsWithoutTheMeetCode) {
    LoadWithMeet("M1");
    GoOnline(kNo, kYes);
    Receive(Heading("A", "  5", " 2") + Lane("1", " 1", "      30.00 "));
    desk.GoOffline();
    op.messages.clear();
    // Storing is still on after going offline: the replay opens the table itself.
    Replay(Heading("S", "  5", " 2") + Lane("0", " 0", "    0:00.00 ") + "\r\n");
    EXPECT_EQ(op.messages, std::vector<std::string>{"halt"});
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u) << "the stored query with no meet code matches no row here";
    EXPECT_EQ(rows[1], Row(std::nullopt, "S", 5, 2, 0, 0, "    0:00.00 "));
    EXPECT_EQ(board.EventHeading(), "Event:   5");
    EXPECT_EQ(board.LaneText(0), "");
}

// Meet software whose "Times for 1 event" returns every meet's times when no meet code is
// given: a replayed start then deletes the earlier times of its own event and heat, of every
// meet, and nothing of the heat with event and heat the other way round.
TEST_F(ReplayTest, StartOfHeatClearsItsEventAndHeatWhenTheQueryTakesAnyMeet) {
    SetStoredQuery(DatabaseHost(), "Times for 1 event",
                   "SELECT * FROM Time_Record WHERE Event_number = [Event number] AND "
                   "Heat_number = [Heat number] AND ([Meet code] IS NULL OR Meet_code = "
                   "[Meet code])");
    LoadWithMeet("M1");
    GoOnline(kNo, kYes);
    Receive(Heading("A", "  5", " 2") + Lane("1", " 1", "      30.00 ") +
            Heading("A", "  2", " 5") + Lane("2", " 1", "      31.00 ") +
            Heading("A", "  5", " 3") + Lane("3", " 1", "      32.00 "));
    desk.GoOffline();
    desk.Load(kDatabasePath, "OTHER");
    GoOnline(kNo, kYes);
    Receive(Heading("A", "  5", " 2") + Lane("4", " 1", "      33.00 ") +
            Heading("A", "  7", " 2") + Lane("5", " 1", "      34.00 "));
    desk.GoOffline();
    ASSERT_EQ(Rows().size(), 5u);
    op.messages.clear();

    Replay(Heading("S", "  5", " 2") + Lane("0", " 0", "    0:00.00 ") + "\r\n");
    EXPECT_EQ(op.messages, std::vector<std::string>{"halt"});
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{Row("M1", "A", 2, 5, 2, 1, "      31.00 "),
                                              Row("M1", "A", 5, 3, 3, 1, "      32.00 "),
                                              Row("OTHER", "A", 7, 2, 5, 1, "      34.00 "),
                                              Row(std::nullopt, "S", 5, 2, 0, 0, "    0:00.00 ")}));
}

// The replay names every piece it cannot decode, down to a single EOT between two messages;
// the lane message after it is no longer known to belong to the heading before.
TEST_F(ReplayTest, ALoneEotBetweenMessagesIsReportedWithItsCode) {
    LoadWithMeet();
    session.SetStoreTimes(true);
    Replay(Heading("A", "  3", " 1") + Lane("1", " 1", "      30.00 ") + "\x04" +
           Lane("2", " 1", "      31.00 ") + "\r\n");
    EXPECT_EQ(op.messages, (std::vector<std::string>{
                               "\u2404 <>  4",
                               "Lane message without its heading, not stored: "
                               "\u2401\u2402\u2408\u240a2 1\u2402      31.00 \u2404 <>  1 2 8 10 "
                               "50 32 49 2 32 32 32 32 32 32 51 49 46 48 48 32 4"}));
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{Row(std::nullopt, "A", 3, 1, 1, 1, "      30.00 ")}));
}

// "halt" stops the replay before the start clears its heat: while the box is up the heat's
// earlier times are still there, and the lane times after it in the same line are not yet.
TEST_F(ReplayTest, HaltIsShownBeforeTheHeatIsClearedAndWhatFollowsIsStored) {
    SetStoredQuery(DatabaseHost(), "Times for 1 event",
                   "SELECT * FROM Time_Record WHERE Event_number = [Event number] AND "
                   "Heat_number = [Heat number] AND ([Meet code] IS NULL OR Meet_code = "
                   "[Meet code])");
    LoadWithMeet();
    session.SetStoreTimes(true);
    std::vector<size_t> rowsDuringHalt;
    op.onMessage = [&](const std::string& text) {
        if (text == "halt") rowsDuringHalt.push_back(Rows().size());
    };
    Replay(Heading("A", "  3", " 1") + Lane("1", " 1", "      30.00 ") +
           Lane("2", " 1", "      31.00 ") + "\r\n" + Heading("S", "  3", " 1") +
           Lane("4", " 1", "      29.00 ") + "\r\n");
    EXPECT_EQ(rowsDuringHalt, std::vector<size_t>{2u});
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{Row(std::nullopt, "S", 3, 1, 4, 1, "      29.00 ")}));
    EXPECT_EQ(lifetime.exitStatus, 0);
}

TEST_F(ReplayTest, StartOfHeatWithoutStoringNeitherHaltsNorDeletes) {
    LoadWithMeet();
    Replay(Heading("S", "  5", " 2") + Lane("0", " 0", "    0:00.00 "));
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(board.HeatHeading(), "Heat:  2");
}

TEST_F(ReplayTest, CancelledPickKeepsTheProgramAndEmptyLogEndsIt) {
    LoadWithMeet();
    op.pickedFile = "";
    desk.ReplayLog();
    EXPECT_EQ(op.messages, std::vector<std::string>{"No Database selected"});
    EXPECT_FALSE(session.Ended());

    op.messages.clear();
    Replay("");
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(lifetime.exitStatus, 0);
}

TEST_F(ReplayTest, TicksAreHeldOffWhileTheReplayRuns) {
    LoadWithMeet();
    GoOnline(kNo, kYes);
    Receive(Lane("1", " 1", "      30.00 ").substr(0, 6));
    serial.queue = Lane("7", " 1", "      33.00 ");
    op.messages.clear();
    // The "halt" box lets ticks through; they must not touch the replay's state.
    op.onMessage = [&](const std::string&) { desk.PollTick(); };
    Replay(Heading("S", "  1", " 1") + Lane("2", " 1", "      31.00 "));
    EXPECT_EQ(serial.queue, Lane("7", " 1", "      33.00 ")) << "the poll did not read";
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0].lane, 2);
}

class RecordedProgress : public ReplayProgress {
public:
    void LineReplayed(uint64_t done, uint64_t inAll) override { lines.emplace_back(done, inAll); }
    void ReplayEnded() override { ++ends; }
    std::vector<std::pair<uint64_t, uint64_t>> lines;
    int ends = 0;
};

class ReplayProgressTest : public ReplayTest {
protected:
    RecordedProgress progress;
    CaptureSession shown{CapturePeers{map.Drives(), store, serial, board, timer}};
    OperatorDesk shownDesk{shown, op, lifetime, &progress};
};

TEST_F(ReplayProgressTest, EveryLineIsCountedInBytesOfTheFileAndTheEndIsTold) {
    shownDesk.Load(kDatabasePath, "M1");
    shown.SetStoreTimes(true);
    const std::string first = Heading("A", "  4", " 1") + "\r\n";
    const std::string second = Lane("1", " 1", "      30.00 ") + "\r";
    const std::string third = Lane("2", " 1", "      31.00 ");  // no line end
    map.WriteFile("logs/replay.log", first + second + third);
    op.pickedFile = "c:\\logs\\replay.log";
    shownDesk.ReplayLog();
    const uint64_t size = first.size() + second.size() + third.size();
    EXPECT_EQ(progress.lines,
              (std::vector<std::pair<uint64_t, uint64_t>>{
                  {first.size(), size}, {first.size() + second.size(), size}, {size, size}}));
    EXPECT_EQ(progress.ends, 1);
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{Row(std::nullopt, "A", 4, 1, 1, 1, "      30.00 "),
                                              Row(std::nullopt, "A", 4, 1, 2, 1, "      31.00 ")}))
        << "showing progress changes nothing of the replay";
}

TEST_F(ReplayProgressTest, AReplayStoppedByAFailureIsToldToHaveEnded) {
    shownDesk.Load(kDatabasePath, "M1");
    shown.SetStoreTimes(true);
    fs::remove(DatabaseHost());  // the first row finds the database gone
    map.WriteFile("logs/replay.log",
                  Heading("A", "  4", " 1") + "\r\n" + Lane("1", " 1", "      30.00 ") + "\r\n");
    op.pickedFile = "c:\\logs\\replay.log";
    shownDesk.ReplayLog();
    EXPECT_EQ(lifetime.exitStatus, 1);
    EXPECT_EQ(progress.lines.size(), 1u) << "the heading's line only";
    EXPECT_EQ(progress.ends, 1);
}

TEST_F(ReplayTest, LogThatCannotBeOpenedIsReported) {
    LoadWithMeet();
    op.pickedFile = "c:\\nowhere\\x.log";
    desk.ReplayLog();
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_NE(op.messages[0].find("x.log"), std::string::npos);
    EXPECT_EQ(lifetime.exitStatus, 1);
}

}  // namespace
}  // namespace ares::testing
