// Bad input on the serial line, at the line's full rate: random bytes, NUL and 0xFF bytes,
// runs of EOT, and more than 1,000 messages in one read after a long stall. Whatever comes,
// the capture stores exactly the lane messages the stream holds (each once, in order, with
// their bytes as sent), logs every byte, and neither stops nor complains.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "capture/AresMessage.h"
#include "capture/NumericValue.h"
#include "faults/CaptureRig.h"

namespace ares::testing {
namespace {

using namespace std::string_literals;

// The rows that capturing a whole stream must leave, and the unfinished rest: the stream cut
// at each EOT, the pieces decoded by length, heats cleared by their "S" headings.
struct Expected {
    std::vector<StoredRow> rows;
    std::string pending;
};

Expected Capture(const std::string& stream, const std::string& meet) {
    Expected expected;
    AresResult result;
    size_t from = 0;
    for (size_t eot = stream.find('\x04'); eot != std::string::npos;
         eot = stream.find('\x04', from)) {
        const std::string piece = stream.substr(from, eot + 1 - from);
        from = eot + 1;
        if (piece.size() == kHeadingLength) {
            Decode_Heading(piece, result);
            if (Is_Start_Of_Heat(result)) {
                const double event = Numeric_Value(result.Event_number_text);
                const double heat = Numeric_Value(result.Heat_number_text);
                std::erase_if(expected.rows, [&](const StoredRow& row) {
                    return row.Event_number == event && row.Heat_number == heat;
                });
            }
        } else if (piece.size() == kLaneLength) {
            Decode_Lane(piece, result);
            expected.rows.push_back(StoredRow{
                meet, result.message_type, result.Kind_of_time, result.time_type,
                Numeric_Value(result.Event_number_text), Numeric_Value(result.Heat_number_text),
                Numeric_Value(result.Lane_number_text), Numeric_Value(result.current_lap_text),
                result.Lane_time, result.Position});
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

class NoisyLine : public CaptureRig, public ::testing::WithParamInterface<Noise> {};

TEST_P(NoisyLine, StoresExactlyTheMessagesAndLogsEveryByte) {
    std::mt19937 random(20260704);
    std::string stream;
    for (const std::string& message : RealMessages(random)) {
        stream += GetParam().make(random);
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
    EXPECT_EQ(session.Pending_Text(), expected.pending);
    EXPECT_EQ(Log(), log);
    EXPECT_TRUE(NewMessages().empty());
    EXPECT_FALSE(session.Ended());
}

INSTANTIATE_TEST_SUITE_P(Table, NoisyLine,
                         ::testing::Values(Noise{"RandomBytes", RandomBytes},
                                           Noise{"NulsAndFfs", NulsAndFfs},
                                           Noise{"RunsOfEot", RunOfEot}),
                         [](const auto& info) { return info.param.name; });

TEST_F(CaptureRig, NulAndFfInTextsAreStoredAsSent) {
    Load("M1");
    GoOnline(kNo, kYes);
    const std::string heading = "\x01\x02\x08\xff\x00\xff\xff\x03\x00\x01 12 3\0\0\xff\0\x04"s;
    const std::string lane = "\x01\x02\x08\n4\0\xff\x02\0\0\0\0 1:02.3\xff\x04"s;
    ASSERT_EQ(heading.size(), 20u);
    ASSERT_EQ(lane.size(), 21u);
    Receive(heading + lane);
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{StoredRow{"M1", "\xff"s, "\0"s, "\xff"s, 12, 3, 4, 0,
                                                        "\0\0\0\0 1:02.3\xff"s, "\xff\0"s}}));
}

// More messages in one read than the split's 1,000 pieces, as after a stall of minutes.
class Stall : public CaptureRig, public ::testing::WithParamInterface<int> {};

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
        expected.push_back(LiveRow("M1", "A", 1, 1, i % 10, 1, time));
    }
    const std::string unfinished = Lane("1", " 2", "    9:99.99 ").substr(0, 9);
    Receive(chunk + unfinished);
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(session.Pending_Text(), unfinished);
}

// With the heading, 998 lanes make 999 finished pieces and the unfinished one; 999 make
// exactly 1,000 finished pieces before it; 1,000 and 2,500 go beyond.
INSTANTIATE_TEST_SUITE_P(Table, Stall, ::testing::Values(998, 999, 1000, 2500));

}  // namespace
}  // namespace ares::testing
