#pragma once

#include <optional>
#include <string>

namespace ares {

// One row of Time_Record, its fields in the order they are set. The live poll sets the meet
// code; the replay leaves it unset so that the column takes the table's default.
struct TimeRow {
    std::optional<std::string> meetCode;  // Meet_code
    std::string messageType;              // message_type
    std::string kindOfTime;               // Kind_of_time
    std::string timeType;                 // time_type
    double event = 0;                     // Event_number
    double heat = 0;                      // Heat_number
    double lane = 0;                      // Lane_number
    double lap = 0;                       // current_lap
    std::string laneTime;                 // Lane_time
    std::string position;                 // Position
};

}  // namespace ares
