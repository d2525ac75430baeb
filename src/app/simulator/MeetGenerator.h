#pragma once

#include <cstdint>

#include "app/simulator/ConsoleStream.h"
#include "app/simulator/LineNoise.h"

namespace ares::simulator {

struct MeetOptions {
    uint32_t seed = 1;
    int events = 6;                     // 1-999, numbered from 1
    LineNoise noise = LineNoise::None;  // the same meet underneath, whatever the noise
};

struct Meet {
    ConsoleStream stream;
    int events = 0;
    int heats = 0;           // heats run, each counted once however often it was started
    int heatsSwumAgain = 0;  // heats stopped part-way and started afresh
    int heatsSentAgain = 0;  // heats whose results the console sent again ("3S", "5S")
    bool newerConsole = false;
};

// A meet as an ARES21 console sends it, with the console's own timing, the same for the same
// options on every platform. The field distributions follow those of real championship days.
//
// The seed chooses the console model. A newer console starts a heat ranked " 0" with lane "1",
// lap " 0" and its clock as "10:59:13.91" (" 9:02:41.07" before ten), ends each heat with "1"
// (official end) and a blank lane message, sends a keep-alive every second the whole day
// (between the messages of a race too), now and then sends a heat's results again ("5S" or
// "3S" and its start, then its finishes lane by lane), and at some meets the reaction times
// ("2R+", rank "D ", blank lap, "+ 0.68") just after each start. An older console starts with
// blank rank, lane and lap and its clock as "09.59:55.32", sends no keep-alives, and marks
// each take-over of a relay with "2D " (rank "D ", blank lap, "-.--"). The seed also chooses
// an eight-lane or, rarely, a ten-lane pool.
//
// Each event is 50, 100 or 200 m or a 4 x 50 m relay in a 50 m pool, in one to eight heats;
// per heat:
//   - "0" (ready) and a blank lane message when the heat is called up, now and then twice,
//     then a minute or few until the start;
//   - "2S" and the lane message with the console's time of day at the start;
//   - splits ("2I") at every length, ranked at that length, as the swimmers touch;
//   - finishes ("2A"), ranked; where the pad missed the touch, the back-up buttons' time a
//     few seconds later as "2AM", the time flagged "M";
//   - now and then a corrected finish ("2AC", ranked) or a corrected split ("2IC", blank rank
//     and lap) after the touches.
// A heat's lanes in use (the headings' bytes 7-8) are the lanes with a swimmer; a swimmer who
// gives up leaves them. Now and then a heat is stopped part-way, called up again and started
// afresh, and some meets have a long break (lunch) between two events. Some meets end with a
// race the console has no programme for (blank race length, event and heat): a swim-off for a
// tie, or a long race whose laps count up to 30.
// Throws std::runtime_error for an event count outside 1-999.
Meet GenerateMeet(const MeetOptions& options);

}  // namespace ares::simulator
