// What real consoles send beyond clean headings and lane messages: stray bytes in front of a
// message, keep-alives between races, 7 data bits with a parity bit.
#include <gtest/gtest.h>

#include <bit>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture/LineSettingsWatch.h"
#include "frontend/LineSettingsMemory.h"
#include "support/CaptureSessionFixture.h"
#include "support/LineSettingsText.h"

namespace ares::testing {
namespace {

using namespace std::string_literals;

const std::string kKeepAlive = "\x01\x12\x39\x14TP\x04"s;

// The bytes of a stream as a console sending 7 data bits with even parity puts them on the
// line, read at 8 data bits.
// Only seven bits of each byte go: the test messages' 0xFF filler comes as 0x7F.
std::string WithEvenParity(const std::string& bytes) {
    std::string line = bytes;
    for (char& c : line) {
        const auto b = static_cast<unsigned char>(c & 0x7f);
        c = static_cast<char>(std::popcount(b) % 2 != 0 ? b | 0x80 : b);
    }
    return line;
}

// A short heat: a start that clears the heat, a split and two finishes.
std::string Heat(const std::string& event, const std::string& heat) {
    return Heading("S", event, heat, "  ") + Lane(" ", "  ", "10:59:13.91 ") +
           Heading("I", event, heat, " 1") + Lane("4", " 1", "      28.28 ") +
           Heading("A", event, heat, " 1") + Lane("4", " 2", "      58.12 ") +
           Heading("A", event, heat, " 2") + Lane("6", " 2", "    1:01.40 ");
}

// The same stream with noise bytes in front of some of its messages (every third, in turn
// one, two and three bytes).
std::string WithNoise(const std::string& stream) {
    static const std::string kNoise[] = {"\0"s, "\x7f\0"s, "x\0\x7f"s};
    std::string noisy;
    size_t message = 0;
    for (size_t at = 0; at < stream.size();) {
        const size_t end = stream.find('\x04', at) + 1;
        if (message % 3 == 1) noisy += kNoise[(message / 3) % 3];
        noisy += stream.substr(at, end - at);
        at = end;
        ++message;
    }
    return noisy;
}

class ConsoleTrafficTest : public CaptureSessionFixture {
protected:
    class ReplayLog {
    public:
        explicit ReplayLog(ConsoleTrafficTest& test) : m_test(test) {}
        void Run(const std::string& bytes) {
            m_test.map.WriteFile("logs/day.log", bytes);
            m_test.op.pickedFile = "c:\\logs\\day.log";
            m_test.desk.ReplayLog();
        }

    private:
        ConsoleTrafficTest& m_test;
    };

    // Rows a live session stores from these bytes, given in chunks of this size.
    std::vector<StoredRow> CaptureLive(const std::string& bytes, size_t chunk) {
        LoadWithMeet("M1");
        GoOnline(kNo, kYes);
        op.messages.clear();
        for (size_t at = 0; at < bytes.size(); at += chunk) Receive(bytes.substr(at, chunk));
        return Rows();
    }
};

// ---- line noise ------------------------------------------------------------------------

// The rows of Heat(event, heat) for meet M1.
std::vector<StoredRow> HeatRows(double event, double heat) {
    return {StoredRow{"M1", "1", "S", "T", event, heat, 0, 0, "10:59:13.91 ", "  "},
            StoredRow{"M1", "1", "I", "T", event, heat, 4, 1, "      28.28 ", " 1"},
            StoredRow{"M1", "1", "A", "T", event, heat, 4, 2, "      58.12 ", " 1"},
            StoredRow{"M1", "1", "A", "T", event, heat, 6, 2, "    1:01.40 ", " 2"}};
}

class NoisyStreamInChunks : public ConsoleTrafficTest,
                            public ::testing::WithParamInterface<size_t> {};

TEST_P(NoisyStreamInChunks, StoresTheRowsOfTheCleanStream) {
    const std::string noisy = WithNoise(Heat("  3", " 1") + Heat("  3", " 2") + Heat("  4", " 1"));
    std::vector<StoredRow> expected;
    for (const auto& [event, heat] : {std::pair{3, 1}, std::pair{3, 2}, std::pair{4, 1}}) {
        for (const StoredRow& row : HeatRows(event, heat)) expected.push_back(row);
    }
    EXPECT_EQ(CaptureLive(noisy, GetParam() == 0 ? noisy.size() : GetParam()), expected);
    EXPECT_TRUE(op.messages.empty()) << "the live poll skips noise without a word";
}

INSTANTIATE_TEST_SUITE_P(Table, NoisyStreamInChunks, ::testing::Values(0, 7, 1),
                         [](const auto& info) {
                             return info.param == 0 ? std::string("whole")
                                                    : "of" + std::to_string(info.param);
                         });

TEST_F(ConsoleTrafficTest, StartHeadingAfterANulIsAHeadingAndClearsItsHeat) {
    LoadWithMeet("M1");
    GoOnline(kNo, kYes);
    Receive(Heading("A", "111", "01") + Lane("3", " 1", "      59.00 "));
    // Real bytes: one NUL, then "2S" heading for event 111 heat 01 - 21 bytes in all.
    const std::string noisyStart =
        "\x00\x01\x02\x08\x32\x53\x20\x3f\x3c\x20\x31\x31\x31\x31\x30\x31\x20\x20\x20\x20\x04"s;
    Receive(Heading("A", "  7", " 2") + noisyStart + Lane("5", " 1", "      57.10 "));
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u) << "the earlier time of the heat is cleared, no bogus lane row";
    EXPECT_EQ(rows[0], (StoredRow{"M1", "2", "S", " ", 111, 1, 5, 1, "      57.10 ", "  "}));
    EXPECT_EQ(board.EventHeading(), "Event: 111");
}

TEST_F(ConsoleTrafficTest, ReplayReportsTheNoiseOnceAndFilesTheTimesUnderTheirHeadings) {
    LoadWithMeet();
    session.SetStoreTimes(true);
    const std::string clean = Heat("  3", " 1");
    ReplayLog(*this).Run(WithNoise(clean) + "\r\n");
    // The start halts first; noise stood before messages 1, 4 and 7.
    EXPECT_EQ(op.messages, (std::vector<std::string>{
                               "halt", "Line noise before a message: \u2400 <>  0",
                               "Line noise before a message: \u2421\u2400 <>  127 0",
                               "Line noise before a message: x\u2400\u2421 <>  120 0 127"}));
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1], Row(std::nullopt, "I", 3, 1, 4, 1, "      28.28 "));
    EXPECT_EQ(rows[3], Row(std::nullopt, "A", 3, 1, 6, 2, "    1:01.40 ", " 2"));
}

// ---- keep-alives -----------------------------------------------------------------------

TEST_F(ConsoleTrafficTest, KeepAlivesAreNeitherStoredNorShownLive) {
    const std::string stream =
        kKeepAlive + kKeepAlive + Heat("  1", " 1") + kKeepAlive + Heat("  1", " 2") + kKeepAlive;
    std::vector<StoredRow> expected = HeatRows(1, 1);
    for (const StoredRow& row : HeatRows(1, 2)) expected.push_back(row);
    EXPECT_EQ(CaptureLive(stream, 5), expected);
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(board.TimeText(6), "    1:01.40 ");
}

TEST_F(ConsoleTrafficTest, ReplayedKeepAlivesAreNotReported) {
    LoadWithMeet();
    session.SetStoreTimes(true);
    // A meet day's log: keep-alives end many of its lines, alone, in pairs, after messages,
    // or cut between two lines.
    ReplayLog(*this).Run(kKeepAlive + "\r\n" + kKeepAlive + kKeepAlive + "\r\n" +
                         Heat("  1", " 1") + kKeepAlive + "\r\n" + kKeepAlive.substr(0, 3) +
                         "\r\n" + kKeepAlive.substr(3) + "\r\n");
    EXPECT_EQ(op.messages, std::vector<std::string>{"halt"});
    EXPECT_EQ(Rows().size(), 4u);
}

// ---- line settings ---------------------------------------------------------------------

std::string Repeated(const std::string& bytes, size_t atLeast) {
    std::string all;
    while (all.size() < atLeast) all += bytes;
    return all;
}

// Odd parity: the parity bit goes on bytes with an even number of one bits.
std::string WithOddParity(const std::string& bytes) {
    std::string line = bytes;
    for (char& c : line) {
        const auto b = static_cast<unsigned char>(c & 0x7f);
        c = static_cast<char>(std::popcount(b) % 2 == 0 ? b | 0x80 : b);
    }
    return line;
}

struct WatchCase {
    std::string name;
    std::string bytes;
    int dataBits;
    LineSuspicion expected;
};

class LineSettingsWatchCases : public ::testing::TestWithParam<WatchCase> {};

TEST_P(LineSettingsWatchCases, JudgesOnceEnoughBytesHaveCome) {
    const WatchCase& c = GetParam();
    LineSettingsWatch watch;
    watch.Start(LineSettings{9600, Parity::None, c.dataBits, 1});
    LineSuspicion seen = LineSuspicion::None;
    int told = 0;
    // Fed in small reads, as the poll reads them; then once more, which must say nothing.
    for (size_t at = 0; at < c.bytes.size(); at += 13) {
        const LineSuspicion s = watch.Observe(std::string_view(c.bytes).substr(at, 13));
        if (s != LineSuspicion::None) {
            seen = s;
            ++told;
        }
    }
    EXPECT_EQ(seen, c.expected);
    EXPECT_LE(told, 1);
    if (told == 1) {
        EXPECT_EQ(watch.Observe(c.bytes), LineSuspicion::None) << "told once only";
    }
}

TEST(LineSettingsWatch, LineThatLookedRightIsNotJudgedAgain) {
    LineSettingsWatch watch;
    watch.Start(LineSettings{});
    EXPECT_EQ(watch.Observe(Repeated(Heat("  1", " 1"), 300)), LineSuspicion::None);
    EXPECT_EQ(watch.Observe(WithEvenParity(Repeated(kKeepAlive, 300))), LineSuspicion::None);
    watch.Start(LineSettings{});
    EXPECT_EQ(watch.Observe(WithEvenParity(Repeated(kKeepAlive, 300))),
              LineSuspicion::SevenBitsEvenParity)
        << "a new start watches afresh";
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineSettingsWatchCases,
    ::testing::Values(
        WatchCase{"keepAlivesWithEvenParity", WithEvenParity(Repeated(kKeepAlive, 300)), 8,
                  LineSuspicion::SevenBitsEvenParity},
        WatchCase{"resultsWithEvenParity", WithEvenParity(Repeated(Heat("  1", " 1"), 300)), 8,
                  LineSuspicion::SevenBitsEvenParity},
        WatchCase{"resultsWithOddParity", WithOddParity(Repeated(Heat("  1", " 1"), 300)), 8,
                  LineSuspicion::SevenBitsOddParity},
        // Line noise on an odd-parity line: about one byte in a hundred has an even number of
        // ones (a NUL).
        WatchCase{"resultsWithOddParityAndOnePerCentNoise",
                  [] {
                      const std::string line = WithOddParity(Repeated(Heat("  1", " 1"), 600));
                      std::string noisy;
                      for (size_t i = 0; i < line.size(); ++i) {
                          if (i % 99 == 50) noisy += '\0';
                          noisy += line[i];
                      }
                      return noisy;
                  }(),
                  8, LineSuspicion::SevenBitsOddParity},
        WatchCase{"plainResults", Repeated(Heat("  1", " 1"), 300), 8, LineSuspicion::None},
        WatchCase{"tooFewBytesToJudge",
                  WithEvenParity(Repeated(kKeepAlive, LineSettingsWatch::kBytesBeforeJudging))
                      .substr(0, LineSettingsWatch::kBytesBeforeJudging - 1),
                  8, LineSuspicion::None},
        WatchCase{"noiseWithoutAnyEnd", std::string(600, '\x55'), 8, LineSuspicion::None},
        // Random bytes set the eighth bit of half of them, but carry no parity.
        WatchCase{"randomBytesWithEnds",
                  [] {
                      std::string bytes;
                      uint32_t x = 12345;
                      for (int i = 0; i < 2000; ++i) {
                          x = x * 1103515245u + 12345u;
                          bytes += static_cast<char>(x >> 24);
                          if (i % 50 == 0) bytes += '\x04';
                      }
                      return bytes;
                  }(),
                  8, LineSuspicion::None},
        WatchCase{"sevenBitsAreNotWatched", WithEvenParity(Repeated(kKeepAlive, 300)), 7,
                  LineSuspicion::None}),
    [](const auto& info) { return info.param.name; });

TEST_F(ConsoleTrafficTest, ParityStreamAtEightBitsIsToldOnceWithTheSettingsToChoose) {
    LoadWithMeet();
    GoOnline(kYes, kYes);
    op.messages.clear();
    const std::string line = WithEvenParity(Repeated(kKeepAlive + Heat("  1", " 1"), 1000));
    for (size_t at = 0; at < line.size(); at += 96) Receive(line.substr(at, 96));
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_NE(op.messages[0].find("7 data bits with even parity"), std::string::npos)
        << op.messages[0];
    EXPECT_NE(op.messages[0].find("9600,E,7,1"), std::string::npos);
    EXPECT_NE(op.messages[0].find("communications log"), std::string::npos);
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(session.Ended()) << "capture goes on: the operator decides";
    EXPECT_EQ(session.CurrentLineSettings().Text(), "9600,N,8,1") << "never switched by itself";

    // Going online again watches afresh.
    GoOnline(kNo, kYes);
    op.messages.clear();
    Receive(line.substr(0, 400));
    EXPECT_EQ(op.messages.size(), 1u);
}

class RememberedSettings : public LineSettingsMemory {
public:
    void Remember(const LineSettings& lineSettings) override {
        if (fail) throw std::runtime_error("The settings file cannot be written: disk full");
        remembered.push_back(lineSettings.Text());
    }
    std::vector<std::string> remembered;
    bool fail = false;
};

class LineSettingsCommandTest : public ConsoleTrafficTest {
protected:
    RememberedSettings memory;
    CaptureSession remembering{CapturePeers{map.Drives(), store, serial, board, timer, &memory}};
    OperatorDesk rememberingDesk{remembering, op, lifetime};
};

TEST_F(LineSettingsCommandTest, ChosenSettingsOpenThePortAndAreRemembered) {
    rememberingDesk.Load(kDatabasePath, "M1");
    op.inputAnswers = {"9600,e,7,1"};
    rememberingDesk.ChangeLineSettings();
    ASSERT_EQ(op.prompts.size(), 1u);
    EXPECT_NE(op.prompts[0].find("Now 9600,N,8,1"), std::string::npos) << op.prompts[0];
    EXPECT_EQ(remembering.CurrentLineSettings().Text(), "9600,E,7,1");
    EXPECT_EQ(memory.remembered, std::vector<std::string>{"9600,E,7,1"});

    op.messages.clear();
    op.replies = {kNo, kNo};
    rememberingDesk.GoOnline();
    EXPECT_EQ(op.messages, std::vector<std::string>{"Opening COM1 Settings 9600 E 7 1"});
    EXPECT_EQ(serial.settings.Text(), "9600,E,7,1");
}

struct RefusedCase {
    std::string name;
    std::string answer;
    bool reported;
};

class RefusedLineSettings : public LineSettingsCommandTest,
                            public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedLineSettings, KeepTheSettingsInForce) {
    rememberingDesk.Load(kDatabasePath, "M1");
    op.messages.clear();
    op.inputAnswers = {GetParam().answer};
    rememberingDesk.ChangeLineSettings();
    EXPECT_EQ(remembering.CurrentLineSettings().Text(), "9600,N,8,1");
    EXPECT_TRUE(memory.remembered.empty());
    EXPECT_EQ(op.messages.size(), GetParam().reported ? 1u : 0u);
    if (GetParam().reported) {
        EXPECT_NE(op.messages[0].find(GetParam().answer), std::string::npos) << op.messages[0];
        EXPECT_NE(op.messages[0].find("stay 9600,N,8,1"), std::string::npos);
    }
    EXPECT_FALSE(remembering.Ended());
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedLineSettings,
                         ::testing::Values(RefusedCase{"cancel", "", false},
                                           RefusedCase{"parityLetter", "9600,X,7,1", true},
                                           RefusedCase{"dataBits", "9600,E,9,1", true},
                                           RefusedCase{"speed", "12345,N,8,1", true},
                                           RefusedCase{"fieldsMissing", "9600,E", true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(LineSettingsCommandTest, ChangeWhileOnlineTakesTheWaitingBytesFirstThenAppliesAtOnce) {
    rememberingDesk.Load(kDatabasePath, "M1");
    op.replies = {kNo, kYes};
    rememberingDesk.GoOnline();
    serial.queue = Heading("A", "  2", " 1") + Lane("3", " 1", "      29.00 ");
    op.inputAnswers = {"9600,E,7,1"};
    rememberingDesk.ChangeLineSettings();
    EXPECT_TRUE(serial.queue.empty()) << "read at the old settings before the change";
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_EQ(serial.settings.Text(), "9600,E,7,1");
    EXPECT_TRUE(serial.IsOpen());
}

TEST_F(LineSettingsCommandTest, SettingsThatCannotBeRememberedAreStillUsed) {
    rememberingDesk.Load(kDatabasePath, "M1");
    op.messages.clear();
    memory.fail = true;
    op.inputAnswers = {"9600,E,7,1"};
    rememberingDesk.ChangeLineSettings();
    EXPECT_EQ(remembering.CurrentLineSettings().Text(), "9600,E,7,1");
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_NE(op.messages[0].find("disk full"), std::string::npos);
    EXPECT_NE(op.messages[0].find("will not be remembered"), std::string::npos);
    EXPECT_FALSE(remembering.Ended());
}

TEST_F(ConsoleTrafficTest, SettingsGivenBeforeGoingOnlineAreThoseThePortOpensWith) {
    LoadWithMeet();
    session.SetLineSettings(LineSettingsOf("19200,o,7,2"));
    EXPECT_EQ(session.CurrentLineSettings().Text(), "19200,O,7,2");
    GoOnline(kNo, kNo);
    EXPECT_EQ(serial.settings.Text(), "19200,O,7,2");
}

}  // namespace
}  // namespace ares::testing
