#include <gtest/gtest.h>

#include <string>

#include "capture/AresMessage.h"
#include "util/NumericValue.h"

namespace ares {
namespace {

using namespace std::string_literals;

// Console bytes as the ARES console lays them out.
// Heading: SOH STX BS, message type, kind of time, time type, used-lanes mask (2), lap count (2),
//          event (3), heat (2), two blanks, position (2), EOT.
// Lane:    SOH STX BS LF, lane, current lap (2), STX, time (11), time flag, EOT.
const std::string kHeadingStart = "\x01\x02\x08MST\xff\x03\x00\x01 12 3   1\x04"s;
const std::string kHeadingSplit =
    "\x01\x02\x08"
    "1IT"
    "\x3f\x00"
    "\x00\x02"
    "107"
    "12"
    "  "
    " 2"
    "\x04"s;
const std::string kLaneFinish = "\x01\x02\x08\n4 2\x02    1:02.37 \x04"s;
const std::string kLaneNoTime = "\x01\x02\x08\n7 0\x02       -.-- \x04"s;

TEST(Fixtures, HaveTheConsoleLengths) {
    EXPECT_EQ(kHeadingStart.size(), kHeadingLength);
    EXPECT_EQ(kHeadingSplit.size(), kHeadingLength);
    EXPECT_EQ(kLaneFinish.size(), kLaneLength);
    EXPECT_EQ(kLaneNoTime.size(), kLaneLength);
}

struct ValidityCase {
    std::string name;
    std::string message;
    bool valid;
};

class MessageIsValidCases : public ::testing::TestWithParam<ValidityCase> {};

TEST_P(MessageIsValidCases, AcceptsOnlyCompleteRecognisedMessages) {
    EXPECT_EQ(IsValidMessage(GetParam().message), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MessageIsValidCases,
    ::testing::Values(
        ValidityCase{"heading", std::string(19, 'a') + "\x04", true},
        ValidityCase{"lane", std::string(20, 'a') + "\x04", true},
        ValidityCase{"nineteen", std::string(18, 'a') + "\x04", false},
        ValidityCase{"twentytwo", std::string(21, 'a') + "\x04", false},
        ValidityCase{"noTerminator", std::string(20, 'a'), false}, ValidityCase{"empty", "", false},
        ValidityCase{"terminatorInside",
                     std::string(9, 'a') + "\x04" + std::string(9, 'a') + "\x04", true},
        ValidityCase{"allTerminators", std::string(21, '\x04'), true},
        ValidityCase{"consoleHeading", kHeadingStart, true},
        ValidityCase{"consoleLane", kLaneFinish, true},
        ValidityCase{"noiseThenHeading", "\0"s + kHeadingStart, true},
        ValidityCase{"threeNoiseBytesThenLane", "\x7f\0x"s + kLaneFinish, true},
        ValidityCase{"keepAlive", "\x01\x12\x39\x14TP\x04"s, true},
        ValidityCase{"keepAliveAfterNoise", "\0\x01\x12\x39\x14TP\x04"s, false},
        ValidityCase{"sevenBytesOtherThanAKeepAlive", "\x01\x12\x38\x14TP\x04"s, false},
        // 20 bytes, but from its message start only 19.
        ValidityCase{"noiseThenTooShortHeading", "\0"s + kHeadingStart.substr(0, 18) + "\x04",
                     false},
        ValidityCase{"twentyTwoByteLane", "\x01\x02\x08\n1 0\x02+14:04:31.89 \x04"s, false}),
    [](const auto& info) { return info.param.name; });

TEST(DecodeHeading, WorkedExample) {
    // Positions 1-3, 7-10, 16-17 hold anything but EOT.
    const std::string message = "xyzMSTabcd 12 3qr 1\x04";
    ASSERT_EQ(message.size(), kHeadingLength);
    AresResult result;
    DecodeHeading(message, result);
    EXPECT_EQ(result.messageType, "M");
    EXPECT_EQ(result.kindOfTime, "S");
    EXPECT_EQ(result.timeType, "T");
    EXPECT_EQ(result.eventText, " 12");
    EXPECT_EQ(NumericValue(result.eventText), 12);
    EXPECT_EQ(result.heatText, " 3");
    EXPECT_EQ(NumericValue(result.heatText), 3);
    EXPECT_EQ(result.position, " 1");
    EXPECT_TRUE(IsStartOfHeat(result));
    EXPECT_TRUE(result.laneText.empty()) << "a heading leaves the lane fields alone";
}

TEST(DecodeLane, WorkedExample) {
    const std::string message = "wxyz4 2?ABCDEFGHIJKL\x04";
    ASSERT_EQ(message.size(), kLaneLength);
    AresResult result;
    result.eventText = " 12";
    DecodeLane(message, result);
    EXPECT_EQ(result.laneText, "4");
    EXPECT_EQ(result.lapText, " 2");
    EXPECT_EQ(NumericValue(result.lapText), 2);
    EXPECT_EQ(result.laneTime, "ABCDEFGHIJKL");
    EXPECT_EQ(result.eventText, " 12") << "a lane message leaves the heading fields alone";
}

TEST(Decode, ConsoleBytesPassThroughUntrimmed) {
    AresResult result;
    DecodeHeading(kHeadingSplit, result);
    EXPECT_EQ(result.messageType, "1");
    EXPECT_EQ(result.kindOfTime, "I");
    EXPECT_FALSE(IsStartOfHeat(result));
    EXPECT_EQ(result.eventText, "107");
    EXPECT_EQ(result.heatText, "12");
    EXPECT_EQ(result.position, " 2");

    DecodeLane(kLaneFinish, result);
    EXPECT_EQ(result.laneText, "4");
    EXPECT_EQ(result.laneTime, "    1:02.37 ");
    DecodeLane(kLaneNoTime, result);
    EXPECT_EQ(result.laneTime, "       -.-- ");
    EXPECT_TRUE(IsNoTime(result.laneTime));

    // Binary bytes land in the fields unchanged.
    const std::string binary =
        "\x00\xff\x04\xfe\x00\x80\x01\x02\x03\x04\x90\x91\x92\x93\x94\xff\xff\x00\x04\x04"s;
    DecodeHeading(binary, result);
    EXPECT_EQ(result.messageType, "\xfe"s);
    EXPECT_EQ(result.kindOfTime, "\x00"s);
    EXPECT_EQ(result.position, "\x00\x04"s);
}

TEST(Decode, LowercaseSIsAnOrdinaryKindOfTime) {
    AresResult result;
    DecodeHeading("xyzMsTabcd 12 3qr 1\x04", result);
    EXPECT_EQ(result.kindOfTime, "s");
    EXPECT_FALSE(IsStartOfHeat(result));
}

TEST(Decode, KindByLengthAndShortMessagesRefused) {
    EXPECT_EQ(KindOfMessage(kHeadingStart), MessageKind::Heading);
    EXPECT_EQ(KindOfMessage(kLaneFinish), MessageKind::Lane);
    EXPECT_EQ(KindOfMessage(std::string(19, 'a')), MessageKind::Other);
    EXPECT_EQ(KindOfMessage(""), MessageKind::Other);
    EXPECT_EQ(KindOfMessage("\x01\x12\x39\x14\0\0\x04"s), MessageKind::KeepAlive);
    AresResult result;
    EXPECT_THROW(DecodeHeading(std::string(19, 'a'), result), std::invalid_argument);
    EXPECT_THROW(DecodeLane(std::string(20, 'a'), result), std::invalid_argument);
    EXPECT_EQ(result, AresResult{});
}

// How a piece cut at EOT is read: any line noise in front of SOH STX BS is set apart, the
// rest judged by its length. Bytes seen on real lines: NUL, DEL, "x".
struct PieceCase {
    std::string name;
    std::string piece;
    size_t noiseLength;
    MessageKind kind;
};

class ReadPieceCases : public ::testing::TestWithParam<PieceCase> {};

TEST_P(ReadPieceCases, SetsTheNoiseApartAndJudgesTheMessageByItsLength) {
    const PieceCase& c = GetParam();
    const ReceivedPiece read = ReadPiece(c.piece);
    EXPECT_EQ(read.noise, std::string_view(c.piece).substr(0, c.noiseLength));
    EXPECT_EQ(read.message, std::string_view(c.piece).substr(c.noiseLength));
    EXPECT_EQ(read.kind, c.kind);
}

const std::string kKeepAlive = "\x01\x12\x39\x14TP\x04"s;
// Seen on a real line: a start heading with one NUL in front, 21 bytes in all, which by its
// length alone would pass for a lane message (lane "2", time "< 111101    ").
const std::string kNoisyStartHeading =
    "\x00\x01\x02\x08\x32\x53\x20\x3f\x3c\x20\x31\x31\x31\x31\x30\x31\x20\x20\x20\x20\x04"s;

INSTANTIATE_TEST_SUITE_P(
    Table, ReadPieceCases,
    ::testing::Values(
        PieceCase{"heading", kHeadingStart, 0, MessageKind::Heading},
        PieceCase{"lane", kLaneFinish, 0, MessageKind::Lane},
        PieceCase{"keepAlive", kKeepAlive, 0, MessageKind::KeepAlive},
        PieceCase{"realNoisyStartHeading", kNoisyStartHeading, 1, MessageKind::Heading},
        PieceCase{"oneNoiseByteThenHeading", "\x7f"s + kHeadingSplit, 1, MessageKind::Heading},
        PieceCase{"twoNoiseBytesThenHeading", "\0\0"s + kHeadingStart, 2, MessageKind::Heading},
        PieceCase{"threeNoiseBytesThenHeading", "x\0\x7f"s + kHeadingStart, 3,
                  MessageKind::Heading},
        PieceCase{"oneNoiseByteThenLane", "\0"s + kLaneFinish, 1, MessageKind::Lane},
        PieceCase{"twoNoiseBytesThenLane", "\x7fx"s + kLaneNoTime, 2, MessageKind::Lane},
        PieceCase{"threeNoiseBytesThenLane", "\0\0\0"s + kLaneFinish, 3, MessageKind::Lane},
        // A message cut short by the noise is still nothing.
        PieceCase{"noiseThenAPartOfAHeading", "\0"s + kHeadingStart.substr(3), 0,
                  MessageKind::Other},
        PieceCase{"noiseThenAShortMessage", "\0\0"s + kHeadingStart.substr(0, 10) + "\x04"s, 2,
                  MessageKind::Other},
        // Without any message start a piece is judged by its length alone, as always.
        PieceCase{"noiseAlone", "\0\x7f\x04"s, 0, MessageKind::Other},
        PieceCase{"twentyBytesWithoutAStart", std::string(19, 'a') + "\x04", 0,
                  MessageKind::Heading},
        PieceCase{"keepAliveAfterNoise", "\0"s + kKeepAlive, 0, MessageKind::Other},
        // A piece that begins with the start is read whole, whatever follows inside it.
        PieceCase{
            "startInsideAMessageThatBeginsWithOne",
            "\x01\x02\x08" + std::string(6, 'a') + "\x01\x02\x08" + std::string(8, 'b') + "\x04", 0,
            MessageKind::Lane},
        // Two starts after noise: read from the first.
        PieceCase{"twoStartsAfterNoise", "\0"s + kHeadingStart.substr(0, 5) + kLaneFinish, 1,
                  MessageKind::Other},
        PieceCase{"twentyTwoByteTimeOfDay", "\x01\x02\x08\n1 0\x02+14:04:31.89 \x04"s, 0,
                  MessageKind::Other},
        PieceCase{"emptyPiece", "", 0, MessageKind::Other}),
    [](const auto& info) { return info.param.name; });

TEST(Decode, NoisyStartHeadingDecodesAsTheHeadingItIs) {
    const ReceivedPiece read = ReadPiece(kNoisyStartHeading);
    AresResult result;
    DecodeHeading(read.message, result);
    EXPECT_EQ(result.messageType, "2");
    EXPECT_EQ(result.kindOfTime, "S");
    EXPECT_EQ(result.eventText, "111");
    EXPECT_EQ(result.heatText, "01");
    EXPECT_TRUE(result.laneTime.empty()) << "not taken for a lane message";
}

TEST(Decode, NoTimeAndBlankTimesDecodeUnchanged) {
    AresResult result;
    DecodeLane("wxyz1 1?            \x04", result);
    EXPECT_EQ(result.laneTime, std::string(12, ' '));
    EXPECT_FALSE(IsNoTime(result.laneTime));
    EXPECT_TRUE(IsNoTime("-.--"));
    EXPECT_FALSE(IsNoTime("-.-"));
}

}  // namespace
}  // namespace ares
