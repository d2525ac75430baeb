#pragma once

#include <cstdint>

#include "app/simulator/ConsoleStream.h"

namespace ares::simulator {

struct MeetOptions {
    uint32_t seed = 1;
    int events = 6;      // 1-999, numbered from 1
    bool noise = false;  // a noisy line (see ConsoleSender); the same meet underneath
};

struct Meet {
    ConsoleStream stream;
    int events = 0;
    int heats = 0;           // heats run, each counted once however often it was started
    int heatsSwumAgain = 0;  // heats stopped part-way and started afresh
    int heatsSentAgain = 0;  // heats whose results the console sent again ("3S", "5S")
};

// A meet as an ARES21 console sends it, the same for the same options on every platform.
// Long course or short course, eight lanes (1-8) or ten (0-9), and one of two console models
// (newer: a start ranked " 0" with lane "1", lap " 0" and the time of day as "10:59:13.91",
// reaction times in most heats, "1" at the end of each heat; older: a start with blank
// position, lane and lap and the time of day as "09.59:55.32", no "1") are chosen by the
// seed. Each event is individual or a relay over 50 to 1500 m in one to four heats; per heat:
//   - "0" (ready) and a blank lane message when the heat is called up, now and then twice;
//   - keep-alives, one a second of quiet line, until the start;
//   - "2S" and the lane message with the console's time of day when the heat starts;
//   - in some heats the reaction times ("2R+", rank "D ", blank lap, "+ 0.68"), lane by lane;
//   - splits ("2I") at every length and, in relays, take-overs ("2D+", rank "D "), in the
//     order the swimmers touch, each ranked at that length;
//   - finishes ("2A", or "2BM" from the back-up buttons with the time marked "*"), ranked;
//     a touch the pad missed gets "2AE" with no time once everyone is home, and sometimes
//     "2AC" with the back-up time after it; now and then a "7B" back-up time ("M");
//   - "1" (official end) and a blank lane message, then keep-alives.
// Now and then a heat is stopped part-way, called up again ("0") and started afresh with a
// new "2S" for the same event and heat, and now and then the console sends a finished heat's
// results again ("5S" or "3S" and its start, then its finishes lane by lane). Some meets end
// with a swim-off the console has no programme for (blank race length, event and heat).
// Throws std::runtime_error for an event count outside 1-999.
Meet GenerateMeet(const MeetOptions& options);

}  // namespace ares::simulator
