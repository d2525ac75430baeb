#include <gtest/gtest.h>

#include <string>

#include "capture/AresMessage.h"
#include "capture/NumericValue.h"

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
    EXPECT_EQ(Message_Is_Valid(GetParam().message), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MessageIsValidCases,
    ::testing::Values(ValidityCase{"heading", std::string(19, 'a') + "\x04", true},
                      ValidityCase{"lane", std::string(20, 'a') + "\x04", true},
                      ValidityCase{"nineteen", std::string(18, 'a') + "\x04", false},
                      ValidityCase{"twentytwo", std::string(21, 'a') + "\x04", false},
                      ValidityCase{"noTerminator", std::string(20, 'a'), false},
                      ValidityCase{"empty", "", false},
                      ValidityCase{"terminatorInside",
                                   std::string(9, 'a') + "\x04" + std::string(9, 'a') + "\x04",
                                   true},
                      ValidityCase{"allTerminators", std::string(21, '\x04'), true},
                      ValidityCase{"consoleHeading", kHeadingStart, true},
                      ValidityCase{"consoleLane", kLaneFinish, true}),
    [](const auto& info) { return info.param.name; });

TEST(DecodeHeading, WorkedExample) {
    // Positions 1-3, 7-10, 16-17 hold anything but EOT.
    const std::string message = "xyzMSTabcd 12 3qr 1\x04";
    ASSERT_EQ(message.size(), kHeadingLength);
    AresResult result;
    Decode_Heading(message, result);
    EXPECT_EQ(result.message_type, "M");
    EXPECT_EQ(result.Kind_of_time, "S");
    EXPECT_EQ(result.time_type, "T");
    EXPECT_EQ(result.Event_number_text, " 12");
    EXPECT_EQ(Numeric_Value(result.Event_number_text), 12);
    EXPECT_EQ(result.Heat_number_text, " 3");
    EXPECT_EQ(Numeric_Value(result.Heat_number_text), 3);
    EXPECT_EQ(result.Position, " 1");
    EXPECT_TRUE(Is_Start_Of_Heat(result));
    EXPECT_TRUE(result.Lane_number_text.empty()) << "a heading leaves the lane fields alone";
}

TEST(DecodeLane, WorkedExample) {
    const std::string message = "wxyz4 2?ABCDEFGHIJKL\x04";
    ASSERT_EQ(message.size(), kLaneLength);
    AresResult result;
    result.Event_number_text = " 12";
    Decode_Lane(message, result);
    EXPECT_EQ(result.Lane_number_text, "4");
    EXPECT_EQ(result.current_lap_text, " 2");
    EXPECT_EQ(Numeric_Value(result.current_lap_text), 2);
    EXPECT_EQ(result.Lane_time, "ABCDEFGHIJKL");
    EXPECT_EQ(result.Event_number_text, " 12") << "a lane message leaves the heading fields alone";
}

TEST(Decode, ConsoleBytesPassThroughUntrimmed) {
    AresResult result;
    Decode_Heading(kHeadingSplit, result);
    EXPECT_EQ(result.message_type, "1");
    EXPECT_EQ(result.Kind_of_time, "I");
    EXPECT_FALSE(Is_Start_Of_Heat(result));
    EXPECT_EQ(result.Event_number_text, "107");
    EXPECT_EQ(result.Heat_number_text, "12");
    EXPECT_EQ(result.Position, " 2");

    Decode_Lane(kLaneFinish, result);
    EXPECT_EQ(result.Lane_number_text, "4");
    EXPECT_EQ(result.Lane_time, "    1:02.37 ");
    Decode_Lane(kLaneNoTime, result);
    EXPECT_EQ(result.Lane_time, "       -.-- ");
    EXPECT_TRUE(Is_No_Time(result.Lane_time));

    // Binary bytes land in the fields unchanged.
    const std::string binary =
        "\x00\xff\x04\xfe\x00\x80\x01\x02\x03\x04\x90\x91\x92\x93\x94\xff\xff\x00\x04\x04"s;
    Decode_Heading(binary, result);
    EXPECT_EQ(result.message_type, "\xfe"s);
    EXPECT_EQ(result.Kind_of_time, "\x00"s);
    EXPECT_EQ(result.Position, "\x00\x04"s);
}

TEST(Decode, LowercaseSIsAnOrdinaryKindOfTime) {
    AresResult result;
    Decode_Heading("xyzMsTabcd 12 3qr 1\x04", result);
    EXPECT_EQ(result.Kind_of_time, "s");
    EXPECT_FALSE(Is_Start_Of_Heat(result));
}

TEST(Decode, KindByLengthAndShortMessagesRefused) {
    EXPECT_EQ(Kind_Of_Message(kHeadingStart), MessageKind::Heading);
    EXPECT_EQ(Kind_Of_Message(kLaneFinish), MessageKind::Lane);
    EXPECT_EQ(Kind_Of_Message(std::string(19, 'a')), MessageKind::Other);
    EXPECT_EQ(Kind_Of_Message(""), MessageKind::Other);
    AresResult result;
    EXPECT_THROW(Decode_Heading(std::string(19, 'a'), result), std::invalid_argument);
    EXPECT_THROW(Decode_Lane(std::string(20, 'a'), result), std::invalid_argument);
    EXPECT_EQ(result, AresResult{});
}

TEST(Decode, NoTimeAndBlankTimesDecodeUnchanged) {
    AresResult result;
    Decode_Lane("wxyz1 1?            \x04", result);
    EXPECT_EQ(result.Lane_time, std::string(12, ' '));
    EXPECT_FALSE(Is_No_Time(result.Lane_time));
    EXPECT_TRUE(Is_No_Time("-.--"));
    EXPECT_FALSE(Is_No_Time("-.-"));
}

}  // namespace
}  // namespace ares
