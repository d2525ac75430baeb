#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/simulator/SeededRandom.h"

namespace ares::simulator {

// One heat as the programme has it.
struct Race {
    std::optional<int> event;  // nothing: a race the console has no programme for
    std::optional<int> heat;
    std::optional<int> lengths;  // race length in pool lengths, likewise
    int raceLengths = 1;         // the lengths actually swum
    int legs = 1;                // 4 in a relay
    int paceOf50 = 3000;         // hundredths a typical swimmer needs for 50 m in this event
    int poolMetres = 50;
    int splitEvery = 1;      // lengths between split touches: 2 where only the start end
                             // of the pool has pads
    uint16_t usedLanes = 0;  // bit n set: lane n in use
    std::vector<int> lanes;  // in use, ascending
};

// What the pads and the starting block saw of one swimmer (or relay team).
struct Swimmer {
    int lane = 0;
    std::vector<int> cumulative;                // after each length, hundredths
    std::optional<int> reaction;                // nothing: the block did not register it
    std::vector<std::optional<int>> takeOvers;  // per change of swimmer, hundredths after the touch
    std::vector<bool> splitMissed;              // per length: a touch too light for the pad
    bool finishMissed = false;                  // no finish time from the pad
    bool buttonFinish = false;                  // the finish came from the back-up buttons
};

// One result the console reports, in the order it happens.
struct Touch {
    enum class What { Split, TakeOver, Finish, MissedFinish };
    What what;
    int at;  // hundredths after the start, orders the touches
    int lane;
    int length;                   // 1-based
    std::optional<int> time;      // the race time, or the take-over margin
    std::optional<int> position;  // rank at that length; ties share it
    bool buttonFinish = false;
};

// Swims the race: every lane's times, reaction, take-overs and missed touches.
std::vector<Swimmer> SwimRace(const Race& race, SeededRandom& random);

// The splits, take-overs and finishes in the order the console reports them; a missed finish
// comes after everyone else is home.
std::vector<Touch> RaceTouches(const Race& race, const std::vector<Swimmer>& swimmers);

}  // namespace ares::simulator
