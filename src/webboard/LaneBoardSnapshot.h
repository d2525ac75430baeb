#pragma once

#include "boardserver/BoardSnapshot.h"
#include "capture/LaneBoardModel.h"
#include "frontend/CaptureStatus.h"

namespace ares {

static_assert(BoardSnapshot::kRows == LaneBoardModel::kRows);

// The desk's board as the pages show it, with what its status tells them (when the console
// was last heard, the times waiting for the database): every text converted from the
// console's Windows-1252 bytes to characters.
BoardSnapshot SnapshotOf(const LaneBoardModel& board, const CaptureStatus& status);

}  // namespace ares
