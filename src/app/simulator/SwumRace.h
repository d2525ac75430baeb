#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/simulator/SeededRandom.h"

namespace ares::simulator {

// One heat as the console's programme has it, in a 50 m pool.
struct Race {
    std::optional<int> event;  // nothing: a race the console has no programme for
    std::optional<int> heat;
    std::optional<int> lengthField;  // the headings' race length; nothing outside the programme
    int lengths = 1;                 // the lengths swum
    int legs = 1;                    // 4 in a relay
    int paceOf50 = 3000;             // hundredths a typical swimmer needs for 50 m here
    uint16_t usedLanes = 0;          // bit n set: lane n in use at the start
    std::vector<int> lanes;          // in use, ascending
};

// What the pads and the starting block saw of one swimmer (or relay team).
struct Swimmer {
    int lane = 0;
    std::vector<int> cumulative;    // after each length, hundredths
    std::optional<int> reaction;    // nothing: the block did not register it
    std::vector<bool> splitMissed;  // per length: a touch too light for the pad
    // The pad missed the finish: the time is the back-up buttons', this much after the touch.
    std::optional<int> manualDelay;
    // A swimmer who gave up after this many lengths: no touch after them, and the lane leaves
    // the headings' used lanes.
    std::optional<int> stopsAfter;
};

// One result the console reports, in the order it happens.
struct Touch {
    enum class What { Split, TakeOver, Finish, ManualFinish };
    What what;
    int at;  // hundredths after the start, when the console reports it
    int lane;
    int length;                   // 1-based
    std::optional<int> time;      // the race time; nothing for a take-over
    std::optional<int> position;  // rank at that length; ties share it
    uint16_t usedLanes = 0;       // the lanes still in the race then
};

// Swims the race: every lane's times, reaction, missed touches and who gives up.
std::vector<Swimmer> SwimRace(const Race& race, SeededRandom& random);

// The splits, take-overs and finishes in the order the console reports them, each ranked
// among the times at its length (a manual finish by the buttons' time).
std::vector<Touch> RaceTouches(const Race& race, const std::vector<Swimmer>& swimmers);

}  // namespace ares::simulator
