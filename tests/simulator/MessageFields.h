#pragma once

#include <string>

namespace ares::testing {

// A heading's fields as read by position from its 20 bytes.
struct HeadingFields {
    char type, kind, timeType;
    std::string usedLanes, raceLength, event, heat, position;
};

inline HeadingFields ReadHeadingFields(const std::string& bytes) {
    return {bytes[3],
            bytes[4],
            bytes[5],
            bytes.substr(6, 2),
            bytes.substr(8, 2),
            bytes.substr(10, 3),
            bytes.substr(13, 2),
            bytes.substr(17, 2)};
}

// A lane message's fields as read by position from its 21 bytes.
struct LaneFields {
    char lane;
    std::string lap, time;
};

inline LaneFields ReadLaneFields(const std::string& bytes) {
    return {bytes[4], bytes.substr(5, 2), bytes.substr(8, 12)};
}

// Whether a heading's used-lanes characters name the lane: lanes 1-5 are bits 4 to 0 of the
// first character, lanes 6-9 bits 4 to 1 of the second and lane 0 its bit 0.
inline bool LaneInUse(const std::string& usedLanes, char lane) {
    const int n = lane - '0';
    const int character = (n >= 1 && n <= 5) ? 0 : 1;
    const int bit = n == 0 ? 0 : (n <= 5 ? 5 - n : 10 - n);
    return (usedLanes[character] - 0x20) >> bit & 1;
}

}  // namespace ares::testing
