#pragma once

#include <cstdint>
#include <optional>

#include "boardserver/BoardSnapshot.h"
#include "capture/LaneBoardModel.h"

namespace ares {

static_assert(BoardSnapshot::kRows == LaneBoardModel::kRows);

// The desk's board as the pages show it: every text converted from the console's
// Windows-1252 bytes to characters.
BoardSnapshot SnapshotOf(const LaneBoardModel& board, std::optional<int64_t> lastHeardMs);

}  // namespace ares
