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

}  // namespace

std::string RightAligned(std::optional<int> value, int width) {
    const std::string digits = value ? std::to_string(*value) : std::string();
    if (static_cast<int>(digits.size()) >= width) return digits;
    return std::string(width - digits.size(), ' ') + digits;
}

std::string EncodeHeading(const Heading& heading) {
    CheckCharacter("message type", heading.messageType);
    CheckCharacter("kind of time", heading.kindOfTime);
    CheckCharacter("time type", heading.timeType);
    CheckRange("used lanes", heading.usedLanes, 0, (1 << kLanes) - 1);
    CheckRange("lap count", heading.lapCount, 0, 99);
    CheckRange("event", heading.event, 1, 999);
    CheckRange("heat", heading.heat, 1, 99);
    if (heading.position) CheckRange("position", *heading.position, 1, 99);

    std::string message{kSOH, kSTX, kBS, heading.messageType, heading.kindOfTime, heading.timeType};
    message += static_cast<char>(0x40 | (heading.usedLanes & 0x1f));
    message += static_cast<char>(0x40 | ((heading.usedLanes >> 5) & 0x1f));
    message += RightAligned(heading.lapCount, 2);
    message += RightAligned(heading.event, 3);
    message += RightAligned(heading.heat, 2);
    message += "  ";
    message += RightAligned(heading.position, 2);
    message += kEOT;
    return message;
}

std::string EncodeLane(const LaneResult& lane) {
    CheckRange("lane", lane.lane, 0, kLanes - 1);
    CheckRange("current lap", lane.currentLap, 0, 99);
    CheckCharacter("time flag", lane.timeFlag);

    std::string message{kSOH, kSTX, kBS, kLF, static_cast<char>('0' + lane.lane)};
    message += RightAligned(lane.currentLap, 2);
    message += kSTX;
    message += ConsoleTime(lane.hundredths);
    message += lane.timeFlag;
    message += kEOT;
    return message;
}

std::string KeepAlive() {
    return std::string{kSOH, kDC2, '9', kDC4, 'T', 'P', kEOT};
}

std::string ConsoleTime(std::optional<int> hundredths) {
    constexpr size_t kWidth = 11;
    if (!hundredths) return std::string(kWidth - 4, ' ') + "-.--";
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
    return std::string(kWidth - text.size(), ' ') + text;
}

}  // namespace ares::simulator
