#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/simulator/ConsoleMessages.h"
#include "capture/AresMessage.h"

namespace ares::simulator {
namespace {

using namespace std::string_literals;

TEST(ConsoleMessages, HeadingHasItsFieldsWhereTheDecoderReadsThem) {
    Heading heading;
    heading.messageType = kResultMessage;
    heading.kindOfTime = kSplit;
    heading.timeType = kTouchpadTime;
    heading.usedLanes = 0b11'1111'1110;  // lanes 1-9
    heading.lapCount = 8;
    heading.event = 12;
    heading.heat = 3;
    heading.position = 1;
    const std::string message = EncodeHeading(heading);
    EXPECT_EQ(message, "\x01\x02\x08MIT\x5e\x5f 8 12 3   1\x04"s);

    AresResult decoded;
    Decode_Heading(message, decoded);
    EXPECT_EQ(decoded.message_type, "M");
    EXPECT_EQ(decoded.Kind_of_time, "I");
    EXPECT_EQ(decoded.time_type, "T");
    EXPECT_EQ(decoded.Event_number_text, " 12");
    EXPECT_EQ(decoded.Heat_number_text, " 3");
    EXPECT_EQ(decoded.Position, " 1");
    EXPECT_TRUE(Message_Is_Valid(message));
    EXPECT_EQ(Kind_Of_Message(message), MessageKind::Heading);

    heading.kindOfTime = kStartOfHeat;
    heading.event = 999;
    heading.heat = 10;
    heading.position.reset();
    heading.usedLanes = 0b10'0000'0001;  // lanes 0 and 9
    EXPECT_EQ(EncodeHeading(heading), "\x01\x02\x08MST\x41\x50 899910    \x04"s);
}

TEST(ConsoleMessages, LaneMessageHasItsFieldsWhereTheDecoderReadsThem) {
    const std::string message = EncodeLane({4, 2, 6237, kPlainTimeFlag});
    EXPECT_EQ(message, "\x01\x02\x08\n4 2\x02    1:02.37 \x04"s);
    AresResult decoded;
    Decode_Lane(message, decoded);
    EXPECT_EQ(decoded.Lane_number_text, "4");
    EXPECT_EQ(decoded.current_lap_text, " 2");
    EXPECT_EQ(decoded.Lane_time, "    1:02.37 ");
    EXPECT_EQ(Kind_Of_Message(message), MessageKind::Lane);

    const std::string noTime = EncodeLane({0, 30, std::nullopt, kBackupTimeFlag});
    EXPECT_EQ(noTime, "\x01\x02\x08\n030\x02       -.--*\x04"s);
    Decode_Lane(noTime, decoded);
    EXPECT_TRUE(Is_No_Time(decoded.Lane_time));
}

TEST(ConsoleMessages, KeepAliveIsSevenBytesTheDecoderSkips) {
    const std::string keepAlive = KeepAlive();
    EXPECT_EQ(keepAlive,
              "\x01\x12"
              "9\x14TP\x04"s);
    EXPECT_EQ(Kind_Of_Message(keepAlive), MessageKind::Other);
}

TEST(ConsoleMessages, TimesAreRightAlignedWithLeadingZeroFieldsLeftOut) {
    const struct {
        std::optional<int> hundredths;
        const char* shown;
    } cases[] = {
        {0, "       0.00"},
        {5, "       0.05"},
        {512, "       5.12"},
        {2845, "      28.45"},
        {5999, "      59.99"},
        {6000, "    1:00.00"},
        {6237, "    1:02.37"},
        {60305, "   10:03.05"},
        {359999, "   59:59.99"},
        {360000, " 1:00:00.00"},
        {362237, " 1:00:22.37"},
        {kLongestTime, " 9:59:59.99"},
        {std::nullopt, "       -.--"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(ConsoleTime(row.hundredths), row.shown);
    }
    EXPECT_THROW(ConsoleTime(-1), std::runtime_error);
    EXPECT_THROW(ConsoleTime(kLongestTime + 1), std::runtime_error);
}

TEST(ConsoleMessages, FieldsThatDoNotFitOrWouldCutTheMessageAreRefused) {
    const auto heading = [](auto change) {
        Heading h;
        change(h);
        return [h] { EncodeHeading(h); };
    };
    EXPECT_THROW(heading([](Heading& h) { h.event = 0; })(), std::runtime_error);
    EXPECT_THROW(heading([](Heading& h) { h.event = 1000; })(), std::runtime_error);
    EXPECT_THROW(heading([](Heading& h) { h.heat = 100; })(), std::runtime_error);
    EXPECT_THROW(heading([](Heading& h) { h.lapCount = 100; })(), std::runtime_error);
    EXPECT_THROW(heading([](Heading& h) { h.position = 0; })(), std::runtime_error);
    EXPECT_THROW(heading([](Heading& h) { h.usedLanes = 1 << 10; })(), std::runtime_error);
    EXPECT_THROW(heading([](Heading& h) { h.kindOfTime = kEOT; })(), std::runtime_error);
    EXPECT_THROW(EncodeLane({10, 1, 100, ' '}), std::runtime_error);
    EXPECT_THROW(EncodeLane({-1, 1, 100, ' '}), std::runtime_error);
    EXPECT_THROW(EncodeLane({1, 100, 100, ' '}), std::runtime_error);
    EXPECT_THROW(EncodeLane({1, 1, 100, kEOT}), std::runtime_error);
}

}  // namespace
}  // namespace ares::simulator
