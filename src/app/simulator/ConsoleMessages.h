#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ares::simulator {

// Control characters of the console's framing.
inline constexpr char kSOH = '\x01';
inline constexpr char kSTX = '\x02';
inline constexpr char kEOT = '\x04';
inline constexpr char kBS = '\x08';
inline constexpr char kLF = '\x0a';
inline constexpr char kDC2 = '\x12';
inline constexpr char kDC4 = '\x14';

// Kinds of time, heading position 5.
inline constexpr char kStartOfHeat = 'S';
inline constexpr char kSplit = 'I';
inline constexpr char kFinish = 'A';
inline constexpr char kTakeOver = 'D';
inline constexpr char kReaction = 'R';
inline constexpr char kButtonFinish = 'B';

// The values this simulator puts in the fields the capture passes through untouched.
inline constexpr char kResultMessage = 'M';   // message type
inline constexpr char kTouchpadTime = 'T';    // time type of a time from the pads
inline constexpr char kManualTime = 'M';      // time type of a time from the back-up buttons
inline constexpr char kPlainTimeFlag = ' ';   // time flag of an ordinary time
inline constexpr char kBackupTimeFlag = '*';  // time flag of a back-up time

inline constexpr int kLanes = 10;                            // lanes 0 to 9
inline constexpr int kLongestTime = 10 * 60 * 60 * 100 - 1;  // 9:59:59.99, in hundredths

// A heading message, 20 bytes:
//   1-3  SOH STX BS
//   4    message type
//   5    kind of time
//   6    time type
//   7-8  the lanes in use: lanes 0-4 in the low five bits of byte 7, lanes 5-9 in byte 8,
//        each byte with 0x40 added so both stay printable
//   9-10 lap count of the race, right-aligned
//   11-13 event, right-aligned with blanks
//   14-15 heat, right-aligned
//   16-17 two blanks
//   18-19 position or rank, right-aligned; blanks where there is none
//   20   EOT
struct Heading {
    char messageType = kResultMessage;
    char kindOfTime = kFinish;
    char timeType = kTouchpadTime;
    uint16_t usedLanes = 0;       // bit n set: lane n in use
    int lapCount = 0;             // 0-99
    int event = 1;                // 1-999
    int heat = 1;                 // 1-99
    std::optional<int> position;  // 1-99
};

// A lane message, 21 bytes:
//   1-4  SOH STX BS LF
//   5    lane, one digit
//   6-7  current lap, right-aligned
//   8    STX
//   9-19 the time as ConsoleTime writes it
//   20   time flag
//   21   EOT
struct LaneResult {
    int lane = 0;                   // 0-9
    int currentLap = 0;             // 0-99
    std::optional<int> hundredths;  // nothing: no time
    char timeFlag = kPlainTimeFlag;
};

// Both throw std::runtime_error for a field out of its range, or for a character field
// holding EOT (which would cut the message in two).
std::string EncodeHeading(const Heading& heading);
std::string EncodeLane(const LaneResult& lane);

// Sent between races to show the line is alive: SOH DC2 "9" DC4 "T" "P" EOT.
std::string KeepAlive();

// A time as the console shows it: h:mm:ss.dc right-aligned in 11 characters, leading zero
// fields left out ("      28.45", "    1:02.37", " 1:00:02.37"), and "-.--" right-aligned
// for no time. Throws std::runtime_error below 0 or above 9:59:59.99.
std::string ConsoleTime(std::optional<int> hundredths);

// value right-aligned in width characters with blanks; blanks alone for nothing.
std::string RightAligned(std::optional<int> value, int width);

}  // namespace ares::simulator
