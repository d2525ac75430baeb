#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ares::simulator {

// Control characters of the console's framing.
inline constexpr char kSOH = '\x01';
inline constexpr char kSTX = '\x02';
inline constexpr char kEOT = '\x04';
inline constexpr char kBS = '\x08';
inline constexpr char kLF = '\x0a';
inline constexpr char kDC2 = '\x12';
inline constexpr char kDC4 = '\x14';

// Headings and lane messages begin with these three bytes.
inline constexpr std::string_view kMessageStartBytes{"\x01\x02\x08", 3};

// Lengths of the messages, EOT included.
inline constexpr size_t kHeadingBytes = 20;
inline constexpr size_t kLaneBytes = 21;
inline constexpr size_t kSignedTimeOfDayBytes = 22;
inline constexpr size_t kKeepAliveBytes = 7;

// Message types, heading position 4.
inline constexpr char kReady = '0';        // the next heat is called up
inline constexpr char kOfficialEnd = '1';  // the heat's results are official
inline constexpr char kOnLine = '2';       // a time as it happens (nine messages in ten)
inline constexpr char kRepeated = '3';     // a heat's results sent again at the operator's call
inline constexpr char kSentAgain = '5';    // a heat's results sent again

// Kinds of time, heading position 5.
inline constexpr char kStartOfHeat = 'S';
inline constexpr char kSplit = 'I';
inline constexpr char kFinish = 'A';
inline constexpr char kTakeOver = 'D';
inline constexpr char kReaction = 'R';
inline constexpr char kNoKind = ' ';  // ready and official end

// Time types, heading position 6. The capture passes them through untouched; this simulator
// uses them as follows.
inline constexpr char kPlainTime = ' ';
inline constexpr char kSignedTime = '+';     // reaction times
inline constexpr char kCorrectedTime = 'C';  // a split or finish sent again, corrected
inline constexpr char kManualTime = 'M';     // a finish from the back-up buttons

// The character after the time in a lane message.
inline constexpr char kPlainTimeFlag = ' ';
inline constexpr char kManualTimeFlag = 'M';  // a finish from the back-up buttons

inline constexpr int kLanes = 10;                            // lanes 0 to 9
inline constexpr int kLongestTime = 10 * 60 * 60 * 100 - 1;  // 9:59:59.99, in hundredths
inline constexpr int kLongestSignedTime = 999;               // + 9.99
inline constexpr int kDayLength = 24 * 60 * 60 * 100;        // in hundredths

// A heading message, 20 bytes:
//   1-3  SOH STX BS
//   4    message type
//   5    kind of time
//   6    time type
//   7-8  the lanes in use as two characters from 0x20 up (UsedLanesText)
//   9-10 race length in lengths, right-aligned (" 1" to " 4" in every programme seen: longer
//        races are set up at the console by hand, and their lanes' laps count on past it)
//   11-13 event, zero-padded ("010")
//   14-15 heat, zero-padded ("02")
//   16-17 two blanks
//   18-19 position or rank, right-aligned (" 1", "10"; " 0" at a start); "D " for a reaction
//        or take-over; blanks where there is none
//   20   EOT
// Race length, event and heat are blanks when the race is not in the console's programme.
struct Heading {
    char messageType = kOnLine;
    char kindOfTime = kFinish;
    char timeType = kPlainTime;
    uint16_t usedLanes = 0;           // bit n set: lane n in use
    std::optional<int> lapCount = 1;  // race length, 0-99
    std::optional<int> event = 1;     // 1-999
    std::optional<int> heat = 1;      // 1-99
    std::optional<int> position;      // 0-99
    bool reactionMark = false;        // "D " in place of the position
};

// How a lane message writes its time, in the 11 characters before the time flag.
enum class TimeText {
    Race,             // ConsoleTime: "    1:02.45", "       -.--" without a time
    Signed,           // SignedTime: "     + 0.68", "       -.--" without a time
    TimeOfDay,        // the console's clock at a start: "10:59:13.91", " 9:02:41.07"
    DottedTimeOfDay,  // the same as older consoles write it: "09.59:55.32"
    Blank,            // eleven blanks: the message after a ready or an official end
};

// A lane message, 21 bytes:
//   1-4  SOH STX BS LF
//   5    lane, one digit; a blank where there is none
//   6-7  current lap, right-aligned; blanks where there is none
//   8    STX
//   9-19 the time, as `text` says
//   20   time flag
//   21   EOT
struct LaneResult {
    std::optional<int> lane = 0;        // 0-9
    std::optional<int> currentLap = 0;  // 0-99
    std::optional<int> hundredths;      // nothing: no time; since midnight for a time of day
    char timeFlag = kPlainTimeFlag;
    TimeText text = TimeText::Race;
};

// Both throw std::runtime_error for a field out of its range, or for a character field
// holding EOT (which would cut the message in two).
std::string EncodeHeading(const Heading& heading);
std::string EncodeLane(const LaneResult& lane);

// A lane message of 22 bytes: its time field is 13 characters, a sign before a time of day
// ("+10:59:13.91 ", "-10:59:13.91 "). Real consoles now and then send one in place of a
// split's lane message. The capture stores nothing for it. Throws std::runtime_error as
// EncodeLane, or when `lane` holds no time of day.
std::string EncodeSignedTimeOfDay(const LaneResult& lane, char sign = '+');

// Sent about once a second while nothing else is: SOH DC2 "9" DC4 "T" "P" EOT.
std::string KeepAlive();

// The 12 characters of a lane message's time field: the time as `lane.text` says, then the
// time flag.
std::string TimeField(const LaneResult& lane);

// A time as the console shows it: h:mm:ss.dc right-aligned in 11 characters, leading zero
// fields left out ("      28.45", "    1:02.37", " 1:00:02.37"), and "-.--" right-aligned
// for no time. Throws std::runtime_error below 0 or above 9:59:59.99.
std::string ConsoleTime(std::optional<int> hundredths);

// A reaction or take-over time, signed: "     + 0.68"; "-.--" for no time. Throws
// std::runtime_error below 0 or above 9.99 s.
std::string SignedTime(std::optional<int> hundredths);

// The console's clock, hundredths since midnight, as "hh:mm:ss.dc" with the hour right-aligned
// (" 9:02:41.07"), or as older consoles write it, dotted and zero-padded ("09.02:41.07").
// Throws std::runtime_error outside one day.
std::string TimeOfDay(int hundredths, bool dotted = false);

// The lanes in use as the two heading characters: lanes 1-5 in bits 4 down to 0 of the first,
// lanes 6-9 in bits 4 down to 1 of the second and lane 0 (a ten-lane pool's tenth) in its
// bit 0, each with 0x20 added ("?<" for lanes 1-8).
std::string UsedLanesText(uint16_t usedLanes);

// value right-aligned in width characters with blanks; blanks alone for nothing.
std::string RightAligned(std::optional<int> value, int width);

// value in width digits with leading zeros; blanks alone for nothing.
std::string ZeroPadded(std::optional<int> value, int width);

}  // namespace ares::simulator
