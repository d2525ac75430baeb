#include "app/simulator/ConsoleMessages.h"

#include <stdexcept>

namespace ares::simulator {
namespace {

void CheckRange(const char* field, int value, int lowest, int highest) {
    if (value < lowest || value > highest) {
        throw std::runtime_error(std::string("Console message field ") + field + " " +
                                 std::to_string(value) + " is outside " + std::to_string(lowest) +
                                 "-" + std::to_string(highest));
    }
}

void CheckRange(const char* field, std::optional<int> value, int lowest, int highest) {
    if (value) CheckRange(field, *value, lowest, highest);
}

void CheckCharacter(const char* field, char value) {
    if (value == kEOT) {
        throw std::runtime_error(std::string("Console message field ") + field +
                                 " cannot hold EOT, the message terminator");
    }
}

std::string TwoDigits(int value) {
    return std::string(1, static_cast<char>('0' + value / 10)) +
           static_cast<char>('0' + value % 10);
}

std::string RightAlignedIn11(const std::string& text) {
    return std::string(11 - text.size(), ' ') + text;
}

constexpr const char* kNoTimeText = "       -.--";

// The lane and lap characters every lane message starts with, after SOH STX BS LF.
std::string LaneAndLap(const LaneResult& lane) {
    CheckRange("lane", lane.lane, 0, kLanes - 1);
    CheckRange("current lap", lane.currentLap, 0, 99);
    return (lane.lane ? std::string(1, static_cast<char>('0' + *lane.lane)) : std::string(" ")) +
           RightAligned(lane.currentLap, 2);
}

}  // namespace

std::string RightAligned(std::optional<int> value, int width) {
    const std::string digits = value ? std::to_string(*value) : std::string();
    if (static_cast<int>(digits.size()) >= width) return digits;
    return std::string(width - digits.size(), ' ') + digits;
}

std::string ZeroPadded(std::optional<int> value, int width) {
    if (!value) return std::string(width, ' ');
    const std::string digits = std::to_string(*value);
    if (static_cast<int>(digits.size()) >= width) return digits;
    return std::string(width - digits.size(), '0') + digits;
}

std::string UsedLanesText(uint16_t usedLanes) {
    CheckRange("used lanes", usedLanes, 0, (1 << kLanes) - 1);
    const auto bit = [&](int lane, int position) { return (usedLanes >> lane & 1) << position; };
    const int first = bit(1, 4) | bit(2, 3) | bit(3, 2) | bit(4, 1) | bit(5, 0);
    const int second = bit(6, 4) | bit(7, 3) | bit(8, 2) | bit(9, 1) | bit(0, 0);
    return {static_cast<char>(0x20 + first), static_cast<char>(0x20 + second)};
}

std::string EncodeHeading(const Heading& heading) {
    CheckCharacter("message type", heading.messageType);
    CheckCharacter("kind of time", heading.kindOfTime);
    CheckCharacter("time type", heading.timeType);
    CheckRange("lap count", heading.lapCount, 0, 99);
    CheckRange("event", heading.event, 1, 999);
    CheckRange("heat", heading.heat, 1, 99);
    CheckRange("position", heading.position, 0, 99);
    if (heading.reactionMark && heading.position) {
        throw std::runtime_error("Console message field position cannot hold a rank and \"D\"");
    }

    std::string message{kSOH, kSTX, kBS, heading.messageType, heading.kindOfTime, heading.timeType};
    message += UsedLanesText(heading.usedLanes);
    message += RightAligned(heading.lapCount, 2);
    message += ZeroPadded(heading.event, 3);
    message += ZeroPadded(heading.heat, 2);
    message += "  ";
    message += heading.reactionMark ? std::string("D ") : RightAligned(heading.position, 2);
    message += kEOT;
    return message;
}

std::string TimeField(const LaneResult& lane) {
    CheckCharacter("time flag", lane.timeFlag);
    std::string text;
    switch (lane.text) {
        case TimeText::Race:
            text = ConsoleTime(lane.hundredths);
            break;
        case TimeText::Signed:
            text = SignedTime(lane.hundredths);
            break;
        case TimeText::TimeOfDay:
        case TimeText::DottedTimeOfDay:
            if (!lane.hundredths) throw std::runtime_error("A time of day needs a time");
            text = TimeOfDay(*lane.hundredths, lane.text == TimeText::DottedTimeOfDay);
            break;
        case TimeText::Blank:
            text = std::string(11, ' ');
            break;
    }
    return text + lane.timeFlag;
}

std::string EncodeLane(const LaneResult& lane) {
    std::string message{kSOH, kSTX, kBS, kLF};
    message += LaneAndLap(lane);
    message += kSTX;
    message += TimeField(lane);
    message += kEOT;
    return message;
}

std::string EncodeSignedTimeOfDay(const LaneResult& lane, char sign) {
    if (lane.text != TimeText::TimeOfDay && lane.text != TimeText::DottedTimeOfDay) {
        throw std::runtime_error("A signed time of day needs a time of day");
    }
    CheckCharacter("sign", sign);
    std::string message{kSOH, kSTX, kBS, kLF};
    message += LaneAndLap(lane);
    message += kSTX;
    message += sign;
    message += TimeField(lane);
    message += kEOT;
    return message;
}

std::string KeepAlive() {
    return std::string{kSOH, kDC2, '9', kDC4, 'T', 'P', kEOT};
}

std::string ConsoleTime(std::optional<int> hundredths) {
    if (!hundredths) return kNoTimeText;
    CheckRange("time", *hundredths, 0, kLongestTime);

    const int fraction = *hundredths % 100;
    const int seconds = *hundredths / 100 % 60;
    const int minutes = *hundredths / 6000 % 60;
    const int hours = *hundredths / 360000;
    std::string text;
    if (hours > 0) {
        text = std::to_string(hours) + ":" + TwoDigits(minutes) + ":" + TwoDigits(seconds);
    } else if (minutes > 0) {
        text = std::to_string(minutes) + ":" + TwoDigits(seconds);
    } else {
        text = std::to_string(seconds);
    }
    text.append(".").append(TwoDigits(fraction));
    return RightAlignedIn11(text);
}

std::string SignedTime(std::optional<int> hundredths) {
    if (!hundredths) return kNoTimeText;
    CheckRange("signed time", *hundredths, 0, kLongestSignedTime);
    return RightAlignedIn11("+ " + std::to_string(*hundredths / 100) + "." +
                            TwoDigits(*hundredths % 100));
}

std::string TimeOfDay(int hundredths, bool dotted) {
    CheckRange("time of day", hundredths, 0, kDayLength - 1);
    std::string text = TwoDigits(hundredths / 360000);
    if (!dotted && text[0] == '0') text[0] = ' ';  // newer consoles leave the zero out
    text += dotted ? '.' : ':';
    text += TwoDigits(hundredths / 6000 % 60);
    text += ':';
    text += TwoDigits(hundredths / 100 % 60);
    text += '.';
    text += TwoDigits(hundredths % 100);
    return text;
}

}  // namespace ares::simulator
