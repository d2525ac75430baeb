#pragma once

#include <optional>
#include <string>
#include <vector>

#include "capture/DatabaseWrite.h"
#include "capture/MessageDecoder.h"

namespace ares {

class LaneBoard;

// What live capture and the replay of a log do differently with the same decoded pieces.
struct CaptureRules {
    // The meet code stored with each time; none for the replay, whose rows take the table's
    // default.
    std::optional<std::string> meetCode;
    // Whether times are being stored now.
    bool storing = false;
    // The live board leaves no-times off; the replay shows them.
    bool showsNoTimes = false;
    // The replay tells the operator of line noise, undecodable pieces, lane messages without
    // their heading and a "halt" before each heat clear; live capture leaves them to the log.
    bool reports = false;
};

// What a decoded piece comes to beyond the board, in order: what the operator is told, then
// the writes for the database (a lane time to add, a heat to clear).
struct PieceOutcome {
    std::vector<std::string> told;
    std::vector<DatabaseWrite> writes;
};

PieceOutcome OutcomeOf(const DecodedPiece& decoded, const CaptureRules& rules);

// A lane message on the lane board: a start of heat begins a new race there; any other time
// is shown in its lane, a no-time only where the rules show them.
void ShowOnBoard(const DecodedPiece& decoded, const CaptureRules& rules, LaneBoard& board);

}  // namespace ares
