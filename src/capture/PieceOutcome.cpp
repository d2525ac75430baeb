#include "capture/PieceOutcome.h"

#include "capture/CaptureReport.h"
#include "capture/CommsLog.h"
#include "frontend/LaneBoard.h"
#include "util/NumericValue.h"

namespace ares {
namespace {

TimeRow RowOf(const AresResult& result, std::optional<std::string> meetCode) {
    TimeRow row;
    row.meetCode = std::move(meetCode);
    row.messageType = result.messageType;
    row.kindOfTime = result.kindOfTime;
    row.timeType = result.timeType;
    row.event = NumericValue(result.eventText);
    row.heat = NumericValue(result.heatText);
    row.lane = NumericValue(result.laneText);
    row.lap = NumericValue(result.lapText);
    row.laneTime = result.laneTime;
    row.position = result.position;
    return row;
}

}  // namespace

PieceOutcome OutcomeOf(const DecodedPiece& decoded, const CaptureRules& rules) {
    PieceOutcome outcome;
    // The log's own line at the start of each later session is joined to the first message
    // after it in a replay; it is not noise from the line. (The line that marks an adapter
    // gone never reaches the cutter: the replay breaks the stream off there.)
    if (rules.reports && !decoded.noise.empty() && decoded.noise != CommsLog::kSessionLine) {
        outcome.told.push_back(DescribeLineNoise(decoded.noise));
    }
    switch (decoded.kind) {
        case DecodedPiece::Kind::Heading:
            if (IsStartOfHeat(decoded.fields) && rules.storing) {
                if (rules.reports) outcome.told.emplace_back("halt");
                DatabaseWrite clear;
                clear.kind = DatabaseWrite::Kind::ClearHeat;
                clear.row.event = NumericValue(decoded.fields.eventText);
                clear.row.heat = NumericValue(decoded.fields.heatText);
                clear.row.meetCode = rules.meetCode;
                outcome.writes.push_back(std::move(clear));
            }
            break;
        case DecodedPiece::Kind::Lane:
            if (rules.storing) {
                outcome.writes.push_back(DatabaseWrite{DatabaseWrite::Kind::AppendTime,
                                                       RowOf(decoded.fields, rules.meetCode)});
            }
            break;
        case DecodedPiece::Kind::LaneWithoutHeading:
            if (rules.reports) outcome.told.push_back(DescribeLaneWithoutHeading(decoded.piece));
            break;
        case DecodedPiece::Kind::Undecodable:
            if (rules.reports) outcome.told.push_back(DescribeUndecodable(decoded.piece));
            break;
        case DecodedPiece::Kind::Empty:
        case DecodedPiece::Kind::KeepAlive:
            break;
    }
    return outcome;
}

void ShowOnBoard(const DecodedPiece& decoded, const CaptureRules& rules, LaneBoard& board) {
    if (decoded.kind != DecodedPiece::Kind::Lane) return;
    const AresResult& result = decoded.fields;
    if (IsStartOfHeat(result)) {
        board.StartNewRace(result.eventText, result.heatText);
    } else if (rules.showsNoTimes || !IsNoTime(result.laneTime)) {
        board.ShowLaneResult(result.laneText, result.lapText, result.position, result.laneTime);
    }
}

}  // namespace ares
