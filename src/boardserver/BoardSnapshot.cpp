#include "webboard/BoardSnapshot.h"

#include <nlohmann/json.hpp>

#include "util/CodePage1252.h"

namespace ares {

BoardSnapshot SnapshotOf(const LaneBoardModel& board, std::optional<int64_t> lastHeardMs) {
    BoardSnapshot snapshot;
    snapshot.event = Cp1252ToUtf8(board.EventHeading());
    snapshot.heat = Cp1252ToUtf8(board.HeatHeading());
    for (int row = 0; row < LaneBoardModel::kRows; ++row) {
        snapshot.rows[static_cast<size_t>(row)] =
            BoardRow{Cp1252ToUtf8(board.LaneText(row)), Cp1252ToUtf8(board.TimeText(row)),
                     Cp1252ToUtf8(board.LapText(row)), Cp1252ToUtf8(board.PositionText(row))};
    }
    snapshot.lastHeardMs = lastHeardMs;
    return snapshot;
}

std::string BoardJson(const BoardSnapshot& snapshot) {
    nlohmann::json rows = nlohmann::json::array();
    for (const BoardRow& row : snapshot.rows) {
        rows.push_back({{"lane", row.lane},
                        {"time", row.time},
                        {"laps", row.laps},
                        {"position", row.position}});
    }
    nlohmann::json board = {{"event", snapshot.event}, {"heat", snapshot.heat}, {"rows", rows}};
    board["lastHeardMs"] =
        snapshot.lastHeardMs ? nlohmann::json(*snapshot.lastHeardMs) : nlohmann::json(nullptr);
    // Every character outside ASCII escaped: the text is safe in any page, whatever it says.
    return board.dump(-1, ' ', true);
}

}  // namespace ares
