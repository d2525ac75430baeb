#include "webboard/LaneBoardSnapshot.h"

#include "util/CodePage1252.h"

namespace ares {

BoardSnapshot SnapshotOf(const LaneBoardModel& board, const CaptureStatus& status) {
    BoardSnapshot snapshot;
    snapshot.event = Cp1252ToUtf8(board.EventHeading());
    snapshot.heat = Cp1252ToUtf8(board.HeatHeading());
    for (int row = 0; row < LaneBoardModel::kRows; ++row) {
        snapshot.rows[static_cast<size_t>(row)] =
            BoardRow{Cp1252ToUtf8(board.LaneText(row)), Cp1252ToUtf8(board.TimeText(row)),
                     Cp1252ToUtf8(board.LapText(row)), Cp1252ToUtf8(board.PositionText(row))};
    }
    snapshot.lastHeardMs = status.lastHeardMs;
    snapshot.timesWaiting = status.timesWaiting;
    return snapshot;
}

}  // namespace ares
