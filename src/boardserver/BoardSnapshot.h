#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "capture/LaneBoardModel.h"

namespace ares {

// One row of the board as the desk shows it: the texts of its four labels.
struct BoardRow {
    std::string lane;
    std::string time;
    std::string laps;
    std::string position;
    bool operator==(const BoardRow&) const = default;
};

// The lane board at one moment, its texts as characters (UTF-8; the console's bytes are
// Windows-1252), for pages that show it elsewhere.
struct BoardSnapshot {
    std::string event;  // "Event: 001", as the heading shows it
    std::string heat;   // "Heat: 01"
    std::array<BoardRow, LaneBoardModel::kRows> rows;
    // When the console was last heard from (milliseconds since 1970, UTC); nothing before.
    std::optional<int64_t> lastHeardMs;
    bool operator==(const BoardSnapshot&) const = default;
};

BoardSnapshot SnapshotOf(const LaneBoardModel& board, std::optional<int64_t> lastHeardMs);

// The snapshot as JSON: {"event":..,"heat":..,"rows":[{"lane":..,"time":..,"laps":..,
// "position":..},...],"lastHeardMs":..|null}.
std::string BoardJson(const BoardSnapshot& snapshot);

}  // namespace ares
