// The decoder alone: what each piece of a stream is, given the pieces before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/MessageDecoder.h"
#include "support/ConsoleMessages.h"

namespace ares::testing {
namespace {

using namespace std::string_literals;
using Kind = DecodedPiece::Kind;

const std::string kKeepAlive = "\x01\x12\x39\x14TP\x04"s;
// A heading the line cut short by one byte.
const std::string kCutShort = Heading("A", "  1", " 1").substr(1);
// Stands in the stream for the start of a session or a replay, where the heading is forgotten.
const std::string kForget = "(forget)";

struct DecoderCase {
    std::string name;
    std::vector<std::string> pieces;
    std::vector<Kind> kinds;
};

void PrintTo(const DecoderCase& c, std::ostream* out) {
    *out << c.name;
}

class MessageDecoderLaneRule : public ::testing::TestWithParam<DecoderCase> {};

TEST_P(MessageDecoderLaneRule, FilesALaneOnlyWhileItsHeadingIsKnown) {
    MessageDecoder decoder;
    std::vector<Kind> kinds;
    for (const std::string& piece : GetParam().pieces) {
        if (piece == kForget) {
            decoder.ForgetHeading();
        } else {
            kinds.push_back(decoder.Decode(piece).kind);
        }
    }
    EXPECT_EQ(kinds, GetParam().kinds);
}

const std::string kHeading = Heading("A", "  1", " 1");
const std::string kLane = Lane("1", " 1", "      30.00 ");

INSTANTIATE_TEST_SUITE_P(
    Streams, MessageDecoderLaneRule,
    ::testing::Values(DecoderCase{"NoHeadingYet",
                                  {kLane, kHeading, kLane},
                                  {Kind::LaneWithoutHeading, Kind::Heading, Kind::Lane}},
                      DecoderCase{
                          "SeveralLanesAndKeepAlivesUnderOneHeading",
                          {kHeading, kLane, kKeepAlive, kLane, ""s},
                          {Kind::Heading, Kind::Lane, Kind::KeepAlive, Kind::Lane, Kind::Empty}},
                      DecoderCase{"AnUndecodablePieceForgetsTheHeading",
                                  {kHeading, kCutShort, kLane, kHeading, kLane},
                                  {Kind::Heading, Kind::Undecodable, Kind::LaneWithoutHeading,
                                   Kind::Heading, Kind::Lane}},
                      DecoderCase{"AnEmptyPieceForgetsNothing",
                                  {kHeading, ""s, kLane},
                                  {Kind::Heading, Kind::Empty, Kind::Lane}},
                      DecoderCase{"ANewSessionForgetsTheHeading",
                                  {kHeading, kForget, kLane, kKeepAlive, kLane},
                                  {Kind::Heading, Kind::LaneWithoutHeading, Kind::KeepAlive,
                                   Kind::LaneWithoutHeading}}),
    [](const auto& info) { return info.param.name; });

TEST(MessageDecoder, ALaneCarriesTheFieldsOfTheLatestHeadingAndNoiseIsSetApart) {
    MessageDecoder decoder;
    decoder.Decode(Heading("A", "  5", " 2"));
    decoder.Decode(Lane("3", " 1", "      31.00 "));
    const std::string noisy = "\x7fx"s + Heading("S", "  6", " 1", " 4");
    const DecodedPiece heading = decoder.Decode(noisy);
    EXPECT_EQ(heading.kind, Kind::Heading);
    EXPECT_EQ(heading.noise, "\x7fx"s);
    EXPECT_EQ(heading.piece, noisy);
    EXPECT_EQ(heading.fields.kindOfTime, "S");
    EXPECT_EQ(heading.fields.laneText, "") << "a heading holds no lane's fields";

    const DecodedPiece lane = decoder.Decode(Lane("4", " 2", "    1:02.37 "));
    AresResult expected;
    expected.messageType = "1";
    expected.kindOfTime = "S";
    expected.timeType = "T";
    expected.eventText = "  6";
    expected.heatText = " 1";
    expected.position = " 4";
    expected.laneText = "4";
    expected.lapText = " 2";
    expected.laneTime = "    1:02.37 ";
    EXPECT_EQ(lane.kind, Kind::Lane);
    EXPECT_EQ(lane.fields, expected);
    EXPECT_TRUE(lane.noise.empty());
}

}  // namespace
}  // namespace ares::testing
