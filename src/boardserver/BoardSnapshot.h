#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
    static constexpr int kRows = 10;

    std::string event;  // "Event: 001", as the heading shows it
    std::string heat;   // "Heat: 01"
    std::array<BoardRow, kRows> rows;
    // When the console was last heard from (milliseconds since 1970, UTC); nothing before.
    std::optional<int64_t> lastHeardMs;
    // Lane times the desk holds that the results database has not taken yet.
    size_t timesWaiting = 0;
    bool operator==(const BoardSnapshot&) const = default;
};

// The snapshot as JSON, the form it travels in from the capture to the board's process and
// on to the pages: {"event":..,"heat":..,"rows":[{"lane":..,"time":..,"laps":..,
// "position":..},...],"lastHeardMs":..|null,"timesWaiting":..}. One object with named fields:
// a field added later is one more key, which readers that do not know it pass over (and a
// board without "timesWaiting" has none waiting).
std::string BoardJson(const BoardSnapshot& snapshot);

// Reads what BoardJson wrote. Throws std::runtime_error for text that is not such a board
// (not JSON, a field missing or of another type, other than ten rows).
BoardSnapshot ParseBoardJson(std::string_view json);

}  // namespace ares
