#include "capture/MessageHandler.h"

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

void MessageHandler::Handle(std::string_view piece, MessagePolicy& policy) {
    const ReceivedPiece received = ReadPiece(piece);
    if (!received.noise.empty()) policy.LineNoise(received.noise);
    switch (received.kind) {
        case MessageKind::Heading:
            m_headingKnown = true;
            Heading(received.message, policy);
            break;
        case MessageKind::Lane:
            if (m_headingKnown) {
                Lane(received.message, policy);
            } else {
                policy.LaneWithoutHeading(piece);
            }
            break;
        case MessageKind::KeepAlive:
            break;  // the console is there; nothing to show or store
        case MessageKind::Other:
            if (!piece.empty()) {
                m_headingKnown = false;
                policy.Undecodable(piece);
            }
            break;
    }
}

void MessageHandler::Heading(std::string_view message, MessagePolicy& policy) {
    DecodeHeading(message, m_result);
    if (!IsStartOfHeat(m_result) || !policy.Storing()) return;
    policy.BeforeHeatClear();
    DatabaseWrite clear;
    clear.kind = DatabaseWrite::Kind::ClearHeat;
    clear.row.event = NumericValue(m_result.eventText);
    clear.row.heat = NumericValue(m_result.heatText);
    clear.row.meetCode = policy.MeetCode();
    policy.Store(clear);
}

void MessageHandler::Lane(std::string_view message, MessagePolicy& policy) {
    DecodeLane(message, m_result);
    if (policy.Storing()) {
        policy.Store(
            DatabaseWrite{DatabaseWrite::Kind::AppendTime, RowOf(m_result, policy.MeetCode())});
    }
    if (IsStartOfHeat(m_result)) {
        m_board.StartNewRace(m_result.eventText, m_result.heatText);
    } else if (policy.ShowsNoTimes() || !IsNoTime(m_result.laneTime)) {
        m_board.ShowLaneResult(m_result.laneText, m_result.lapText, m_result.position,
                               m_result.laneTime);
    }
}

}  // namespace ares
