#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "MessageFields.h"
#include "RulesReader.h"
#include "app/simulator/LineParity.h"
#include "app/simulator/MeetGenerator.h"
#include "support/LineSettingsText.h"

namespace ares::simulator {
namespace {

using namespace std::string_literals;
using ares::testing::LineSettingsOf;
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

// Line noise before messages, damaged headings, 22-byte lane messages, noise in front of a
// keep-alive, several lane messages after one heading, a heat started again and a start
// without a programme; the rows written out by hand by the lane rule.
TEST(LineNoise, AHandBuiltNoisyStreamGivesTheRowsWrittenOutByHand) {
    constexpr uint16_t kLanes1To8 = 0b01'1111'1110;
    const Heading start{'2', 'S', ' ', kLanes1To8, 2, 7, 1, 0};
    const Heading split{'2', 'I', ' ', kLanes1To8, 2, 7, 1, 1};
    Heading lostSplit = split;
    lostSplit.position = 2;
    std::string byteLost = EncodeHeading(lostSplit);
    byteLost.erase(10, 1);
    const std::string cutShort = EncodeHeading(lostSplit).substr(0, 9) + "\x04";
    const LaneResult firstClock{1, 0, Clock(10, 59, 13) + 91, ' ', TimeText::TimeOfDay};

    ConsoleStream stream;
    stream.AddKeepAlive();
    stream.Add(LaneResult{3, 1, 2845}, "\x00"s);  // before any heading: no row
    stream.Add(start, "x");
    stream.Add(firstClock, "\x7f\x00"s);
    stream.AddSignedTimeOfDay(firstClock);  // the heading is unknown after it
    stream.Add(LaneResult{8, 1, 2790});     // so this lane gives no row
    stream.Add(split);
    stream.AddKeepAlive();  // keep-alives leave the heading as it is
    stream.Add(LaneResult{4, 1, 2828});
    stream.Add(LaneResult{6, 1, 2841});  // a second lane message after one heading
    stream.AddDamaged(byteLost);
    stream.Add(LaneResult{5, 1, 2911}, "\x7f\x7f\x7f");  // no row: its heading was damaged
    stream.Add(split);
    stream.AddLineNoise("\x00"s);
    stream.AddKeepAlive();               // noise and keep-alive: one piece, undecodable
    stream.Add(LaneResult{2, 1, 2950});  // no row
    stream.Add(split);
    stream.AddDamaged(cutShort);
    stream.Add(LaneResult{7, 1, 3002});  // no row
    stream.Add(start);                   // the heat again
    stream.Add(LaneResult{1, 0, Clock(11, 2, 0), ' ', TimeText::TimeOfDay});
    const Heading swimOff{'2',          'S',          ' ',          0b00'0011'0000,
                          std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    stream.Add(swimOff, "x\x00"s);  // blanks are event 0, heat 0
    stream.Add(
        LaneResult{std::nullopt, std::nullopt, Clock(11, 30, 0), ' ', TimeText::DottedTimeOfDay});
    stream.AddKeepAlive();
    stream.AddLineNoise("\x00\x07\x00"s);  // the line's last bytes: no message

    const std::vector<Row> expected = {
        {{"2", "S", " ", "007", "01", " 0", "1", " 0", "10:59:13.91 "}, false},
        {{"2", "I", " ", "007", "01", " 1", "4", " 1", "      28.28 "}, false},
        {{"2", "I", " ", "007", "01", " 1", "6", " 1", "      28.41 "}, false},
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
    {
        SCOPED_TRACE("the stream's own rows");
        check(stream.ExpectedRows(), kept);
        EXPECT_EQ(stream.LanesWithoutHeading(), 5u);
    }
    {
        SCOPED_TRACE("read by the rules");
        testing::RulesReader reader;
        reader.Read(stream.Bytes());
        check(reader.Rows(), reader.Kept());
        EXPECT_EQ(reader.LanesWithoutHeading(), 5u);
        EXPECT_EQ(reader.Unfinished(), "\x00\x07\x00"s);
    }
    {
        SCOPED_TRACE("read by the rules at 7 data bits from a 9600,E,7,1 line");
        testing::RulesReader reader(true);
        reader.Read(OnTheLine(stream.Bytes(), LineSettingsOf("9600,E,7,1")));
        check(reader.Rows(), reader.Kept());
    }
    const std::vector<std::string> pieces = Pieces(stream.Bytes());
    ASSERT_EQ(pieces.size(), 23u);
    EXPECT_EQ(pieces[4], "\x01\x02\x08\n1 0\x02+10:59:13.91 \x04"s);
    EXPECT_EQ(pieces[10].size(), 19u);
    EXPECT_EQ(pieces[13], "\x00"s + KeepAlive());
}

TEST(LineNoise, NoiseThatWouldHideOrCutAMessageIsRefused) {
    ConsoleStream stream;
    EXPECT_THROW(stream.Add(LaneResult{}, "\x04"), std::runtime_error);
    EXPECT_THROW(stream.Add(Heading{}, "\x7f\x01\x02\x08"), std::runtime_error);
    EXPECT_THROW(stream.AddLineNoise("x\x04"), std::runtime_error);
    const std::string heading = EncodeHeading(Heading{});
    EXPECT_THROW(stream.AddDamaged(heading), std::runtime_error);            // 20 bytes
    EXPECT_THROW(stream.AddDamaged(heading.substr(1)), std::runtime_error);  // no SOH STX BS
    EXPECT_THROW(stream.AddDamaged(heading.substr(0, 10) + "\x04" + heading.substr(11, 8)),
                 std::runtime_error);  // two messages
    EXPECT_TRUE(stream.Messages().empty());
    EXPECT_TRUE(stream.ExpectedRows().empty());
}

// Realistic noise is where real lines have it: stray bytes only at the ends of the stream,
// in front of a keep-alive or in front of a heading, never between a heading and its lane
// message; no damaged heading; a 22-byte lane message only in place of a split's, its time of
// day signed "-"; and far less than one byte in ten thousand. The meet underneath is the
// same as on a clean line.
TEST(LineNoise, RealisticNoiseIsRareAndWhereRealLinesHaveIt) {
    size_t strays = 0, noiseBytes = 0, bytes = 0, signedTimes = 0;
    std::set<std::string> places;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        const Meet noisy = GenerateMeet({seed, 6, LineNoise::Realistic});
        const Meet clean = GenerateMeet({seed, 6});
        const std::vector<ConsoleMessage>& messages = noisy.stream.Messages();
        bytes += noisy.stream.Bytes().size();
        std::vector<std::string> headings, cleanHeadings;
        for (size_t i = 0; i < messages.size(); ++i) {
            const ConsoleMessage& message = messages[i];
            switch (message.kind) {
                case Kind::LineNoise: {
                    ++strays;
                    noiseBytes += message.bytes.size();
                    ASSERT_LE(message.bytes.size(), 3u);
                    ASSERT_EQ(message.bytes.find_first_not_of("\x00\x7fx\x07"s), std::string::npos);
                    const bool atAnEnd = i == 0 || i + 1 == messages.size();
                    ASSERT_TRUE(atAnEnd || messages[i + 1].kind == Kind::KeepAlive ||
                                messages[i + 1].kind == Kind::Heading);
                    places.insert(i == 0                                  ? "start"
                                  : i + 1 == messages.size()              ? "end"
                                  : messages[i + 1].kind == Kind::Heading ? "heading"
                                                                          : "keep-alive");
                    break;
                }
                case Kind::SignedTimeOfDay: {
                    ++signedTimes;
                    ASSERT_EQ(message.bytes.size(), 22u);
                    ASSERT_EQ(message.bytes[8], '-');
                    ASSERT_EQ(messages[i - 1].kind, Kind::Heading);
                    const testing::HeadingFields split =
                        testing::ReadHeadingFields(messages[i - 1].bytes);
                    ASSERT_EQ(std::string() + split.type + split.kind, "2I");
                    break;
                }
                case Kind::Damaged:
                    FAIL() << "a real line damages no heading";
                case Kind::Lane:
                    ASSERT_EQ(messages[i - 1].kind, Kind::Heading);
                    break;
                case Kind::Heading:
                    headings.push_back(message.bytes);
                    break;
                case Kind::KeepAlive:
                    break;
            }
        }
        for (const ConsoleMessage& message : clean.stream.Messages()) {
            if (message.kind == Kind::Heading) cleanHeadings.push_back(message.bytes);
        }
        EXPECT_EQ(headings, cleanHeadings);
    }
    EXPECT_EQ(places, (std::set<std::string>{"start", "end", "heading", "keep-alive"}));
    EXPECT_GT(signedTimes, 0u);
    EXPECT_LT(noiseBytes * 10000, bytes) << noiseBytes << " of " << bytes << " bytes";
    EXPECT_GT(strays, 0u);
}

// The harsh line, for tests: stray bytes in front of headings and lane messages, never EOT or
// SOH STX BS; every heading it loses is damaged (a byte lost, or cut short), never left out
// whole, and never a start; the 22-byte time of day after some starts; the meet underneath is
// the same as on a clean line.
TEST(LineNoise, HarshNoiseDamagesHeadingsButNeverLeavesOneOut) {
    int strays = 0, byteLost = 0, cutShort = 0, timesOfDay = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        const Meet noisy = GenerateMeet({seed, 6, LineNoise::Harsh});
        const Meet clean = GenerateMeet({seed, 6});
        const std::vector<ConsoleMessage>& messages = noisy.stream.Messages();
        std::vector<std::string> starts, cleanStarts;
        size_t headingsAndDamaged = 0, cleanHeadings = 0;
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
                    ++headingsAndDamaged;
                    message.bytes.size() == 19 ? ++byteLost : ++cutShort;
                    ASSERT_LT(message.bytes.size(), 20u);
                    ASSERT_EQ(message.bytes.substr(0, 3), "\x01\x02\x08");
                    ASSERT_NE(message.bytes[4], 'S') << "a start is never lost";
                    break;
                case Kind::SignedTimeOfDay:
                    ++timesOfDay;
                    ASSERT_EQ(message.bytes.size(), 22u);
                    break;
                case Kind::Lane: {
                    size_t before = i - 1;
                    if (messages[before].kind == Kind::LineNoise) --before;
                    ASSERT_TRUE(messages[before].kind == Kind::Heading ||
                                messages[before].kind == Kind::Damaged)
                        << "a lane message always has its heading, whole or damaged";
                    break;
                }
                case Kind::Heading:
                    ++headingsAndDamaged;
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
            if (message.kind != Kind::Heading) continue;
            ++cleanHeadings;
            if (testing::ReadHeadingFields(message.bytes).kind == 'S') {
                cleanStarts.push_back(message.bytes);
            }
        }
        EXPECT_EQ(headingsAndDamaged, cleanHeadings);
        EXPECT_EQ(starts, cleanStarts);
        EXPECT_EQ(noisy.stream.Gaps().size(), clean.stream.Gaps().size());
    }
    EXPECT_GT(strays, 0);
    EXPECT_GT(byteLost, 0);
    EXPECT_GT(cutShort, 0);
    EXPECT_GT(timesOfDay, 0);
}

// The rows the simulator promises are the rows the capture's rules give for the bytes it
// sends, on clean and noisy lines, read at 8 bits or at 7 from a parity line.
TEST(LineNoise, ExpectedRowsFollowTheCaptureRulesOnEveryLine) {
    size_t lanesWithoutHeading = 0;
    for (uint32_t seed : {1u, 5u, 9u, 2024u}) {
        for (LineNoise noise : {LineNoise::None, LineNoise::Realistic, LineNoise::Harsh}) {
            for (const char* line : {"9600,N,8,1", "9600,E,7,1", "9600,O,7,1"}) {
                SCOPED_TRACE(std::to_string(seed) + " noise " +
                             std::to_string(static_cast<int>(noise)) + " " + line);
                const LineSettings settings = LineSettingsOf(line);
                const Meet meet = GenerateMeet({seed, 6, noise});
                testing::RulesReader reader(settings.dataBits == 7);
                reader.Read(OnTheLine(meet.stream.Bytes(), settings));
                ASSERT_EQ(reader.Rows(), meet.stream.ExpectedRows());
                for (size_t i = 0; i < reader.Kept().size(); ++i) {
                    ASSERT_EQ(reader.Kept()[i], meet.stream.IsKept(i)) << "row " << i;
                }
                ASSERT_EQ(reader.LanesWithoutHeading(), meet.stream.LanesWithoutHeading());
                lanesWithoutHeading += reader.LanesWithoutHeading();
            }
        }
    }
    EXPECT_GT(lanesWithoutHeading, 0u) << "the harsh line loses some lanes' headings";
}

}  // namespace
}  // namespace ares::simulator
