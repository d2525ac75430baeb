#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "app/simulator/ConsoleMessages.h"

namespace ares::simulator {
namespace {

using namespace std::string_literals;

constexpr uint16_t kLanes1To8 = 0b01'1111'1110;

Heading MakeHeading(char type, char kind, char timeType, uint16_t lanes, std::optional<int> length,
                    std::optional<int> event, std::optional<int> heat, std::optional<int> position,
                    bool reactionMark = false) {
    return Heading{type, kind, timeType, lanes, length, event, heat, position, reactionMark};
}

int Clock(int hours, int minutes, int seconds, int hundredths) {
    return ((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths;
}

// The bytes are written out as an ARES21 console sends them: SOH STX BS, type, kind, time type,
// used lanes, race length, event, heat, two blanks, position, EOT.
TEST(ConsoleMessages, HeadingsAreTheBytesAConsoleSends) {
    const struct {
        Heading heading;
        std::string bytes;
    } cases[] = {
        {MakeHeading('2', 'I', ' ', kLanes1To8, 4, 10, 2, 1), "2I ?< 401002   1"},
        {MakeHeading('2', 'S', ' ', kLanes1To8, 4, 10, 2, 0), "2S ?< 401002   0"},
        // Lanes 1-6 and 8; a reaction time is marked "D" where the rank stands.
        {MakeHeading('2', 'R', '+', 0b01'0111'1110, 4, 10, 2, std::nullopt, true),
         "2R+?4 401002  D "},
        {MakeHeading('2', 'D', '+', kLanes1To8, 8, 21, 1, std::nullopt, true), "2D+?< 802101  D "},
        // Lanes 2-7.
        {MakeHeading('0', ' ', ' ', 0b00'1111'1100, 1, 3, 12, std::nullopt), "0  /8 100312    "},
        {MakeHeading('1', ' ', ' ', kLanes1To8, 2, 123, 45, std::nullopt), "1  ?< 212345    "},
        {MakeHeading('2', 'B', 'M', kLanes1To8, 2, 5, 3, 8), "2BM?< 200503   8"},
        {MakeHeading('7', 'B', ' ', kLanes1To8, 1, 5, 3, std::nullopt), "7B ?< 100503    "},
        // Lanes 0 and 9 of a ten-lane pool; widest fields.
        {MakeHeading('5', 'A', 'C', 0b10'0000'0001, 60, 999, 99, 10), "5AC #6099999  10"},
        // Lanes 4 and 5, a race the console has no programme for.
        {MakeHeading('2', 'S', ' ', 0b00'0011'0000, std::nullopt, std::nullopt, std::nullopt,
                     std::nullopt),
         "2S # "s + "  " + "   " + "  " + "  " + "  "},
    };
    for (const auto& row : cases) {
        const std::string expected = "\x01\x02\x08" + row.bytes + "\x04";
        EXPECT_EQ(EncodeHeading(row.heading), expected) << row.bytes;
        EXPECT_EQ(expected.size(), kHeadingBytes);
    }
}

TEST(ConsoleMessages, LaneMessagesAreTheBytesAConsoleSends) {
    const struct {
        LaneResult lane;
        std::string bytes;  // from the lane to the time flag
    } cases[] = {
        {{4, 1, 2828}, "4 1\x02      28.28 "},
        {{8, 30, 91234}, "830\x02   15:12.34 "},
        {{6, 4, std::nullopt}, "6 4\x02       -.-- "},
        {{5, 4, 14412, '*'}, "5 4\x02    2:24.12*"},
        {{2, 1, 5812, 'M'}, "2 1\x02      58.12M"},
        // Starts, as newer and older consoles send them.
        {{1, 0, Clock(10, 59, 13, 91), ' ', TimeText::TimeOfDay},
         "1 0\x02"
         "10:59:13.91 "},
        {{std::nullopt, std::nullopt, Clock(9, 59, 55, 32), ' ', TimeText::DottedTimeOfDay},
         "   \x02"
         "09.59:55.32 "},
        // Reaction and take-over times have no lap.
        {{3, std::nullopt, 68, ' ', TimeText::Signed}, "3  \x02     + 0.68 "},
        {{3, std::nullopt, std::nullopt, ' ', TimeText::Signed}, "3  \x02       -.-- "},
        // After a ready or an official end.
        {{std::nullopt, std::nullopt, std::nullopt, ' ', TimeText::Blank}, "   \x02            "},
    };
    for (const auto& row : cases) {
        const std::string expected = "\x01\x02\x08\n" + row.bytes + "\x04";
        EXPECT_EQ(EncodeLane(row.lane), expected) << row.bytes;
        EXPECT_EQ(expected.size(), kLaneBytes);
    }
}

TEST(ConsoleMessages, KeepAliveAndTheSignedTimeOfDayAreTheBytesAConsoleSends) {
    EXPECT_EQ(KeepAlive(),
              "\x01\x12"
              "9\x14TP\x04"s);
    const std::string timeOfDay =
        EncodeSignedTimeOfDay({1, 0, Clock(10, 59, 13, 91), ' ', TimeText::TimeOfDay});
    EXPECT_EQ(timeOfDay, "\x01\x02\x08\n1 0\x02+10:59:13.91 \x04"s);
    EXPECT_EQ(timeOfDay.size(), kSignedTimeOfDayBytes);
    // As real consoles now and then send one in place of a split's lane message.
    EXPECT_EQ(EncodeSignedTimeOfDay({4, 2, Clock(11, 3, 7, 40), ' ', TimeText::TimeOfDay}, '-'),
              "\x01\x02\x08\n4 2\x02-11:03:07.40 \x04"s);
}

TEST(ConsoleMessages, TimesAreWrittenAsTheConsoleShowsThem) {
    const struct {
        std::function<std::string()> write;
        const char* shown;
    } cases[] = {
        {[] { return ConsoleTime(0); }, "       0.00"},
        {[] { return ConsoleTime(5); }, "       0.05"},
        {[] { return ConsoleTime(2845); }, "      28.45"},
        {[] { return ConsoleTime(5999); }, "      59.99"},
        {[] { return ConsoleTime(6000); }, "    1:00.00"},
        {[] { return ConsoleTime(60305); }, "   10:03.05"},
        {[] { return ConsoleTime(359999); }, "   59:59.99"},
        {[] { return ConsoleTime(362237); }, " 1:00:22.37"},
        {[] { return ConsoleTime(kLongestTime); }, " 9:59:59.99"},
        {[] { return ConsoleTime(std::nullopt); }, "       -.--"},
        {[] { return SignedTime(0); }, "     + 0.00"},
        {[] { return SignedTime(68); }, "     + 0.68"},
        {[] { return SignedTime(kLongestSignedTime); }, "     + 9.99"},
        {[] { return SignedTime(std::nullopt); }, "       -.--"},
        // Newer consoles leave a leading zero of the hour out; older ones write it dotted.
        {[] { return TimeOfDay(0); }, " 0:00:00.00"},
        {[] { return TimeOfDay(Clock(9, 2, 41, 7)); }, " 9:02:41.07"},
        {[] { return TimeOfDay(Clock(9, 2, 41, 7), true); }, "09.02:41.07"},
        {[] { return TimeOfDay(Clock(14, 4, 31, 89)); }, "14:04:31.89"},
        {[] { return TimeOfDay(Clock(18, 41, 20, 4), true); }, "18.41:20.04"},
        {[] { return TimeOfDay(kDayLength - 1); }, "23:59:59.99"},
    };
    for (const auto& row : cases) EXPECT_EQ(row.write(), row.shown);
}

TEST(ConsoleMessages, FieldsThatDoNotFitOrWouldCutTheMessageAreRefused) {
    const auto heading = [](std::function<void(Heading&)> change) {
        Heading h;
        change(h);
        return [h] { EncodeHeading(h); };
    };
    const auto lane = [](std::function<void(LaneResult&)> change) {
        LaneResult l{1, 1, 100};
        change(l);
        return [l] { EncodeLane(l); };
    };
    const std::function<void()> refused[] = {
        heading([](Heading& h) { h.event = 0; }),
        heading([](Heading& h) { h.event = 1000; }),
        heading([](Heading& h) { h.heat = 0; }),
        heading([](Heading& h) { h.heat = 100; }),
        heading([](Heading& h) { h.lapCount = 100; }),
        heading([](Heading& h) { h.position = -1; }),
        heading([](Heading& h) { h.position = 100; }),
        heading([](Heading& h) {
            h.position = 1;
            h.reactionMark = true;
        }),
        heading([](Heading& h) { h.usedLanes = 1 << 10; }),
        heading([](Heading& h) { h.kindOfTime = kEOT; }),
        lane([](LaneResult& l) { l.lane = 10; }),
        lane([](LaneResult& l) { l.lane = -1; }),
        lane([](LaneResult& l) { l.currentLap = 100; }),
        lane([](LaneResult& l) { l.timeFlag = kEOT; }),
        lane([](LaneResult& l) { l.hundredths = kLongestTime + 1; }),
        lane([](LaneResult& l) { l.hundredths = -1; }),
        lane([](LaneResult& l) {
            l.text = TimeText::Signed;
            l.hundredths = kLongestSignedTime + 1;
        }),
        lane([](LaneResult& l) {
            l.text = TimeText::TimeOfDay;
            l.hundredths = kDayLength;
        }),
        lane([](LaneResult& l) {
            l.text = TimeText::TimeOfDay;
            l.hundredths.reset();
        }),
        [] {
            EncodeSignedTimeOfDay(LaneResult{1, 0, 100});
        },  // a race time, not a clock
    };
    for (size_t i = 0; i < std::size(refused); ++i) {
        EXPECT_THROW(refused[i](), std::runtime_error) << "case " << i;
    }
}

}  // namespace
}  // namespace ares::simulator
