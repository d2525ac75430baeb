#pragma once

#include <cstdint>

#include "app/simulator/ConsoleStream.h"

namespace ares::simulator {

struct MeetOptions {
    uint32_t seed = 1;
    int events = 6;  // 1-999, numbered from 1
};

struct Meet {
    ConsoleStream stream;
    int events = 0;
    int heats = 0;           // heats run, each counted once however often it was started
    int heatsSwumAgain = 0;  // heats stopped part-way and started afresh
};

// A meet as the console sends it, the same for the same options on every platform.
// Long course or short course, eight lanes (1-8) or ten (0-9), chosen by the seed. Each
// event is individual or a relay over 50 to 1500 m in one to four heats; per heat:
//   - keep-alives while the desk waits for the race;
//   - an "S" heading and its lane message (lane 0, lap 0, 0.00) when the heat starts;
//   - in some heats the reaction times ("R"), lane by lane;
//   - splits ("I") at every length and, in relays, take-overs ("D"), in the order the
//     swimmers touch, each a heading with the position at that length and a lane message;
//   - finishes ("A", or "B" from the back-up buttons marked with '*'), ranked; a swimmer
//     whose touch was missed gets a no-time after the others.
// Now and then a heat is stopped part-way and started afresh with a new "S" for the same
// event and heat. Throws std::runtime_error for an event count outside 1-999.
Meet GenerateMeet(const MeetOptions& options);

}  // namespace ares::simulator
