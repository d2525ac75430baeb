// Bad input on the serial line, at the line's full rate: random bytes, NUL and 0xFF bytes,
// runs of EOT, and more than 1,000 messages in one read after a long stall. Whatever comes,
// the capture stores exactly the lane messages the stream holds (each once, in order, with
// their bytes as sent), logs every byte, and neither stops nor complains.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/CaptureSessionFixture.h"
#include "support/ConsoleOracle.h"

namespace ares::testing {
namespace {

using namespace std::string_literals;

// The rows that capturing a whole stream must leave, and the unfinished rest, worked out here
// apart from the capture's code: the stream cut at each EOT, a piece read from its first
// SOH STX BS when it does not begin with one, read as a heading at 20 bytes, a lane message
// at 21 and a keep-alive at 7 bytes beginning SOH DC2 "9" DC4; a lane message stored only
// while its heading is known (from a heading on, until any other piece), heats cleared by
// their "S" headings, texts stored as the UTF-8 of their Windows-1252 characters.
struct Expected {
    std::vector<StoredRow> rows;
    std::string pending;
};

Expected Capture(const std::string& stream, const std::string& meet) {
    Expected expected;
    std::string type, kind, timeType, event, heat, position;
    bool headingKnown = false;
    size_t from = 0;
    for (size_t eot = stream.find('\x04'); eot != std::string::npos;
         eot = stream.find('\x04', from)) {
        std::string piece = stream.substr(from, eot + 1 - from);
        from = eot + 1;
        const size_t start = piece.find("\x01\x02\x08");
        if (start != std::string::npos) piece.erase(0, start);
        if (piece.size() == 20) {
            headingKnown = true;
            type = piece.substr(3, 1);
            kind = piece.substr(4, 1);
            timeType = piece.substr(5, 1);
            event = piece.substr(10, 3);
            heat = piece.substr(13, 2);
            position = piece.substr(17, 2);
            if (kind == "S") {
                std::erase_if(expected.rows, [&](const StoredRow& row) {
                    return row.event == NumericValueOf(event) && row.heat == NumericValueOf(heat);
                });
            }
        } else if (piece.size() == 21) {
            if (!headingKnown) continue;
            expected.rows.push_back(
                StoredRow{meet, StoredTextOf(type), StoredTextOf(kind), StoredTextOf(timeType),
                          NumericValueOf(event), NumericValueOf(heat),
                          NumericValueOf(piece.substr(4, 1)), NumericValueOf(piece.substr(5, 2)),
                          StoredTextOf(piece.substr(8, 12)), StoredTextOf(position)});
        } else if (piece.size() != 7 || !piece.starts_with("\x01\x12\x39\x14")) {
            headingKnown = false;
        }
    }
    expected.pending = stream.substr(from);
    return expected;
}

// A few real messages, some with NUL and 0xFF in their texts, to mix into the noise.
std::vector<std::string> RealMessages(std::mt19937& random) {
    std::vector<std::string> messages;
    for (int heat = 1; heat <= 30; ++heat) {
        const std::string h = std::string(heat < 10 ? " " : "").append(std::to_string(heat));
        messages.push_back(Heading(heat % 7 == 0 ? "S" : "A", " 12", h));
        for (int lane = 0; lane < 4; ++lane) {
            std::string time = "    1:0" + std::to_string(lane) + ".37 ";
            if (random() % 3 == 0) time[1] = '\0';
            if (random() % 3 == 0) time[11] = '\xff';
            messages.push_back(Lane(std::to_string(lane), " 1", time));
        }
    }
    return messages;
}

struct Noise {
    std::string name;
    std::string (*make)(std::mt19937& random);
};

// Each burst of noise ends with an EOT, as line noise before a message does when the console
// finishes its message: without one, the noise joins the message and neither decodes.
std::string RandomBytes(std::mt19937& random) {
    std::string noise(1 + random() % 400, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    return noise + '\x04';
}

std::string NulsAndFfs(std::mt19937& random) {
    static const char kinds[] = {'\0', '\xff', '\x04', '\0', '\xff'};
    std::string noise(1 + random() % 400, '\0');
    for (char& c : noise) c = kinds[random() % sizeof kinds];
    return noise + '\x04';
}

std::string RunOfEot(std::mt19937& random) {
    return std::string(1 + random() % 3000, '\x04');
}

void PrintTo(const Noise& n, std::ostream* out) {
    *out << n.name;
}

class NoisyLine : public CaptureSessionFixture, public ::testing::WithParamInterface<Noise> {};

TEST_P(NoisyLine, StoresExactlyTheMessagesAndLogsEveryByte) {
    std::mt19937 random(20260704);
    std::string stream;
    for (const std::string& message : RealMessages(random)) {
        // Before every heading, and before one lane message in four: a lane message after
        // noise is not known to belong to the heading before it.
        if (message.size() == 20 || random() % 4 == 0) stream += GetParam().make(random);
        stream += message;
    }
    stream += GetParam().make(random);

    Load("NOISE");
    GoOnline(kYes, kYes);
    NewMessages();
    // 480 bytes a poll is the whole of 9600 baud; some polls take a burst, some a trickle.
    std::string log;
    for (size_t at = 0; at < stream.size();) {
        const size_t size = std::min(stream.size() - at,
                                     random() % 4 == 0 ? size_t(1 + random() % 3000) : size_t(480));
        const std::string chunk = stream.substr(at, size);
        Receive(chunk);
        log += chunk + "\r\n";
        at += size;
    }
    const Expected expected = Capture(stream, "NOISE");
    ASSERT_GT(expected.rows.size(), 50u);
    EXPECT_EQ(Rows(), expected.rows);
    EXPECT_EQ(session.PendingText(), expected.pending);
    EXPECT_EQ(Log(), log);
    EXPECT_TRUE(NewMessages().empty());
    EXPECT_FALSE(session.Ended());
}

// The test's own reading, checked on hand-made pieces so that a slip in it shows.
TEST(NoisyLineReading, FollowsTheConsoleRules) {
    const std::string lane = Lane("4", " 2", "    1:02.3\xff "s);
    const std::string partial = Lane("5", " 1", "      31.00 ").substr(0, 12);
    const Expected cleared = Capture("\0\x7f"s + Heading("A", " 12", " 3") + "\0"s + lane +
                                         "junk\x04" + Heading("S", " 12", " 3") + "x" + partial,
                                     "M");
    EXPECT_EQ(cleared.rows, std::vector<StoredRow>{}) << "the start cleared the heat";
    EXPECT_EQ(cleared.pending, "x" + partial);
    const Expected kept = Capture(Heading("A", "  7", "10") + "\0\0"s + lane +
                                      "\x01\x12\x39\x14TP\x04" + lane + "\x04" + lane,
                                  "M");
    const StoredRow row{"M", "1", "A", "T", 7, 10, 4, 2, "    1:02.3\u00ff ", " 1"};
    EXPECT_EQ(kept.rows, (std::vector<StoredRow>{row, row})) << "not the lane after the lone EOT";
}

INSTANTIATE_TEST_SUITE_P(Table, NoisyLine,
                         ::testing::Values(Noise{"RandomBytes", RandomBytes},
                                           Noise{"NulsAndFfs", NulsAndFfs},
                                           Noise{"RunsOfEot", RunOfEot}),
                         [](const auto& info) { return info.param.name; });

class SerialTexts : public CaptureSessionFixture {};

TEST_F(SerialTexts, NulAndFfAreStoredAsTheirCharacters) {
    Load("M1");
    GoOnline(kNo, kYes);
    const std::string heading = "\x01\x02\x08\xff\x00\xff\xff\x03\x00\x01 12 3\0\0\xff\0\x04"s;
    const std::string lane = "\x01\x02\x08\n4\0\xff\x02\0\0\0\0 1:02.3\xff\x04"s;
    ASSERT_EQ(heading.size(), 20u);
    ASSERT_EQ(lane.size(), 21u);
    Receive(heading + lane);
    // NUL as U+2400, the one byte no engine holds in a text; 0xFF is "ÿ" in the console's
    // code page.
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{
                          StoredRow{"M1", "\u00ff", "\u2400", "\u00ff", 12, 3, 4, 0,
                                    "\u2400\u2400\u2400\u2400 1:02.3\u00ff", "\u00ff\u2400"}}));
}

// Every control byte in every field of a heading and a lane message, one byte a heat: the
// numbers read from fields that hold them are 0 or what comes before them, the texts keep
// every byte as its character and NUL as U+2400.
TEST_F(SerialTexts, EveryControlByteInEveryFieldOfBothMessagesIsStored) {
    Load("M1");
    GoOnline(kNo, kYes);
    std::vector<StoredRow> expected;
    for (int b = 0; b < 0x20; ++b) {
        if (b == 4) continue;  // EOT ends the message
        const std::string c(1, static_cast<char>(b));
        // The byte as message type, kind and time type, inside the event ("1?1") and the
        // heat ("?2"), as the position; as the lane, the lap and all through the time.
        const std::string heading = Heading(c, "1" + c + "1", c + "2", c + c, c, c);
        const std::string time = c + c + "  1:0" + c + ".3" + c + c;
        const std::string lane = "\x01\x02\x08"s + c + c + c + c + c + time + "\x04";
        ASSERT_EQ(lane.size(), 21u);
        Receive(heading + lane);
        const std::string shown = b == 0 ? "\u2400" : c;
        // Tabs and line feeds are dropped from a number like blanks; any other byte ends it.
        const bool blank = b == '\t' || b == '\n';
        expected.push_back(
            StoredRow{"M1", shown, shown, shown, blank ? 11.0 : 1.0, blank ? 2.0 : 0.0, 0, 0,
                      shown + shown + "  1:0" + shown + ".3" + shown + shown, shown + shown});
    }
    EXPECT_EQ(Rows(), expected);
}

// More messages in one read than the split's 1,000 pieces, as after a stall of minutes.
class Stall : public CaptureSessionFixture, public ::testing::WithParamInterface<int> {};

TEST_P(Stall, EveryMessageOfTheReadIsStoredInOrder) {
    Load("M1");
    GoOnline(kNo, kYes);
    const int lanes = GetParam();
    std::string chunk = Heading("A", "  1", " 1");
    std::vector<StoredRow> expected;
    for (int i = 0; i < lanes; ++i) {
        char time[13];
        std::snprintf(time, sizeof time, "%9d.%d ", i / 10, i % 10);
        chunk += Lane(std::to_string(i % 10), " 1", time);
        expected.push_back(Row("M1", "A", 1, 1, i % 10, 1, time));
    }
    const std::string unfinished = Lane("1", " 2", "    9:99.99 ").substr(0, 9);
    Receive(chunk + unfinished);
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(session.PendingText(), unfinished);
}

// With the heading, 998 lanes make 999 finished pieces and the unfinished one; 999 make
// exactly 1,000 finished pieces before it; 1,000 and 2,500 go beyond.
INSTANTIATE_TEST_SUITE_P(Table, Stall, ::testing::Values(998, 999, 1000, 2500),
                         [](const auto& info) {
                             return "With" + std::to_string(info.param) + "Lanes";
                         });

}  // namespace
}  // namespace ares::testing
