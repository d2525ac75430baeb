#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "MessageFields.h"
#include "RulesReader.h"
#include "app/simulator/LineParity.h"
#include "app/simulator/MeetGenerator.h"

namespace ares::simulator {
namespace {

using namespace std::string_literals;
using Kind = ConsoleMessage::Kind;

int Clock(int hours, int minutes, int seconds) {
    return ((hours * 60 + minutes) * 60 + seconds) * 100;
}

// The stream cut at EOT, EOT kept.
std::vector<std::string> Pieces(const std::string& stream) {
    std::vector<std::string> pieces;
    size_t at = 0;
    for (size_t end; (end = stream.find('\x04', at)) != std::string::npos; at = end + 1) {
        pieces.push_back(stream.substr(at, end + 1 - at));
    }
    return pieces;
}

struct Row {
    AresResult fields;
    bool kept;
};

// Line noise before messages, a heading lost, the 22-byte time of day, a heat started again and
// a start without a programme; the rows written out by hand.
TEST(LineNoise, AHandBuiltNoisyStreamGivesTheRowsWrittenOutByHand) {
    constexpr uint16_t kLanes1To8 = 0b01'1111'1110;
    const Heading start{'2', 'S', ' ', kLanes1To8, 2, 7, 1, 0};
    const Heading split{'2', 'I', ' ', kLanes1To8, 2, 7, 1, 1};
    Heading lostSplit = split;
    lostSplit.position = 2;
    std::string lost = EncodeHeading(lostSplit);
    lost.erase(10, 1);
    const LaneResult firstClock{1, 0, Clock(10, 59, 13) + 91, ' ', TimeText::TimeOfDay};

    ConsoleStream stream;
    stream.AddKeepAlive();
    stream.Add(LaneResult{3, 1, 2845}, "\x00"s);  // before any heading
    stream.Add(start, "x");
    stream.Add(firstClock, "\x7f\x00"s);
    stream.AddSignedTimeOfDay(firstClock);
    stream.Add(split);
    stream.Add(LaneResult{4, 1, 2828});
    stream.AddDamaged(lost);
    stream.Add(LaneResult{5, 1, 2911}, "\x7f\x7f\x7f");  // paired with the split before
    stream.Add(start);                                   // the heat again
    stream.Add(LaneResult{1, 0, Clock(11, 2, 0), ' ', TimeText::TimeOfDay});
    const Heading swimOff{'2',          'S',          ' ',          0b00'0011'0000,
                          std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    stream.Add(swimOff, "x\x00"s);  // blanks are event 0, heat 0: as before any heading
    stream.Add(
        LaneResult{std::nullopt, std::nullopt, Clock(11, 30, 0), ' ', TimeText::DottedTimeOfDay});
    stream.AddKeepAlive();

    const std::vector<Row> expected = {
        {{"", "", "", "", "", "", "3", " 1", "      28.45 "}, false},
        {{"2", "S", " ", "007", "01", " 0", "1", " 0", "10:59:13.91 "}, false},
        {{"2", "I", " ", "007", "01", " 1", "4", " 1", "      28.28 "}, false},
        {{"2", "I", " ", "007", "01", " 1", "5", " 1", "      29.11 "}, false},
        {{"2", "S", " ", "007", "01", " 0", "1", " 0", "11:02:00.00 "}, true},
        {{"2", "S", " ", "   ", "  ", "  ", " ", "  ", "11.30:00.00 "}, true},
    };
    const auto check = [&](const std::vector<AresResult>& rows, const std::vector<bool>& kept) {
        ASSERT_EQ(rows.size(), expected.size());
        ASSERT_EQ(kept.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(rows[i], expected[i].fields) << "row " << i;
            EXPECT_EQ(kept[i], expected[i].kept) << "row " << i;
        }
    };

    std::vector<bool> kept;
    for (size_t i = 0; i < stream.ExpectedRows().size(); ++i) kept.push_back(stream.IsKept(i));
    SCOPED_TRACE("the stream's own rows");
    check(stream.ExpectedRows(), kept);
    {
        SCOPED_TRACE("read by the rules");
        testing::RulesReader reader;
        reader.Read(stream.Bytes());
        check(reader.Rows(), reader.Kept());
    }
    {
        SCOPED_TRACE("read by the rules at 7 data bits from a 9600,E,7,1 line");
        testing::RulesReader reader(true);
        reader.Read(OnTheLine(stream.Bytes(), ParseSerialSettings("9600,E,7,1")));
        check(reader.Rows(), reader.Kept());
    }
    const std::vector<std::string> pieces = Pieces(stream.Bytes());
    ASSERT_EQ(pieces.size(), 14u);
    EXPECT_EQ(pieces[4], "\x01\x02\x08\n1 0\x02+10:59:13.91 \x04"s);
    EXPECT_EQ(pieces[7].size(), 19u);
}

TEST(LineNoise, NoiseThatWouldHideOrCutAMessageIsRefused) {
    ConsoleStream stream;
    EXPECT_THROW(stream.Add(LaneResult{}, "\x04"), std::runtime_error);
    EXPECT_THROW(stream.Add(Heading{}, "\x7f\x01\x02\x08"), std::runtime_error);
    const std::string heading = EncodeHeading(Heading{});
    EXPECT_THROW(stream.AddDamaged(heading), std::runtime_error);            // 20 bytes
    EXPECT_THROW(stream.AddDamaged(heading.substr(1)), std::runtime_error);  // no SOH STX BS
    EXPECT_THROW(stream.AddDamaged(heading.substr(0, 10) + "\x04" + heading.substr(11, 8)),
                 std::runtime_error);  // two messages
    EXPECT_TRUE(stream.Messages().empty());
    EXPECT_TRUE(stream.ExpectedRows().empty());
}

// With --noise: stray bytes only in front of headings and lane messages, never EOT or SOH STX
// BS; every piece but a keep-alive holds SOH STX BS, so none is read by its length alone; a
// lost heading is never a start; the meet underneath is the same as on a clean line.
TEST(LineNoise, NoisyMeetsKeepEveryMessageFindable) {
    int strays = 0, damaged = 0, lost = 0, timesOfDay = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        const Meet noisy = GenerateMeet({seed, 6, true});
        const Meet clean = GenerateMeet({seed, 6});
        const std::vector<ConsoleMessage>& messages = noisy.stream.Messages();
        std::vector<std::string> lanes, cleanLanes, starts, cleanStarts;
        for (size_t i = 0; i < messages.size(); ++i) {
            const ConsoleMessage& message = messages[i];
            switch (message.kind) {
                case Kind::LineNoise:
                    ++strays;
                    ASSERT_GE(message.bytes.size(), 1u);
                    ASSERT_LE(message.bytes.size(), 3u);
                    ASSERT_EQ(message.bytes.find_first_not_of("\x00\x7fx"s), std::string::npos);
                    ASSERT_TRUE(messages[i + 1].kind == Kind::Heading ||
                                messages[i + 1].kind == Kind::Lane);
                    break;
                case Kind::Damaged:
                    ++damaged;
                    ASSERT_EQ(message.bytes.size(), 19u);
                    ASSERT_EQ(message.bytes.substr(0, 3), "\x01\x02\x08");
                    break;
                case Kind::SignedTimeOfDay: {
                    ++timesOfDay;
                    ASSERT_EQ(message.bytes.size(), 22u);
                    ASSERT_EQ(messages[i - 1].kind, Kind::Lane);
                    size_t heading = i - 2;
                    if (messages[heading].kind == Kind::LineNoise) --heading;
                    ASSERT_EQ(testing::ReadHeadingFields(messages[heading].bytes).kind, 'S');
                    break;
                }
                case Kind::Lane: {
                    lanes.push_back(message.bytes);
                    size_t before = i - 1;
                    if (messages[before].kind == Kind::LineNoise) --before;
                    lost += messages[before].kind != Kind::Heading;
                    break;
                }
                case Kind::Heading:
                    if (testing::ReadHeadingFields(message.bytes).kind == 'S') {
                        starts.push_back(message.bytes);
                    }
                    break;
                case Kind::KeepAlive:
                    break;
            }
        }
        for (const std::string& piece : Pieces(noisy.stream.Bytes())) {
            if (piece.find("\x01\x02\x08") == std::string::npos) {
                ASSERT_EQ(piece, KeepAlive());
            }
        }
        for (const ConsoleMessage& message : clean.stream.Messages()) {
            if (message.kind == Kind::Lane) cleanLanes.push_back(message.bytes);
            if (message.kind == Kind::Heading &&
                testing::ReadHeadingFields(message.bytes).kind == 'S') {
                cleanStarts.push_back(message.bytes);
            }
        }
        EXPECT_EQ(lanes, cleanLanes);
        EXPECT_EQ(starts, cleanStarts);
        EXPECT_EQ(noisy.stream.Gaps().size(), clean.stream.Gaps().size());
    }
    EXPECT_GT(strays, 0);
    EXPECT_GT(damaged, 0);
    EXPECT_GT(lost, damaged) << "some headings are left out altogether";
    EXPECT_GT(timesOfDay, 0);
}

// The rows the simulator promises are the rows the capture's rules give for the bytes it
// sends, on clean and noisy lines, read at 8 bits or at 7 from a parity line.
TEST(LineNoise, ExpectedRowsFollowTheCaptureRulesOnEveryLine) {
    for (uint32_t seed : {1u, 5u, 9u, 2024u}) {
        for (bool noise : {false, true}) {
            for (const char* line : {"9600,N,8,1", "9600,E,7,1", "9600,O,7,1"}) {
                SCOPED_TRACE(std::to_string(seed) + (noise ? " noisy " : " clean ") + line);
                const SerialSettings settings = ParseSerialSettings(line);
                const Meet meet = GenerateMeet({seed, 6, noise});
                testing::RulesReader reader(settings.dataBits == 7);
                reader.Read(OnTheLine(meet.stream.Bytes(), settings));
                ASSERT_EQ(reader.Rows(), meet.stream.ExpectedRows());
                for (size_t i = 0; i < reader.Kept().size(); ++i) {
                    ASSERT_EQ(reader.Kept()[i], meet.stream.IsKept(i)) << "row " << i;
                }
            }
        }
    }
}

}  // namespace
}  // namespace ares::simulator
