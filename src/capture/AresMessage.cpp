#include "capture/AresMessage.h"

#include <stdexcept>

namespace ares {
namespace {

// Positions in the tables count from 1.
std::string Field(std::string_view message, size_t position, size_t length) {
    return std::string(message.substr(position - 1, length));
}

}  // namespace

MessageKind KindOfMessage(std::string_view message) {
    if (message.size() == kHeadingLength) return MessageKind::Heading;
    if (message.size() == kLaneLength) return MessageKind::Lane;
    if (message.size() == kKeepAliveLength && message.starts_with(kKeepAliveStart)) {
        return MessageKind::KeepAlive;
    }
    return MessageKind::Other;
}

ReceivedPiece ReadPiece(std::string_view piece) {
    ReceivedPiece read;
    read.message = piece;
    if (!piece.starts_with(kMessageStart)) {
        const size_t start = piece.find(kMessageStart);
        if (start != std::string_view::npos) {
            read.noise = piece.substr(0, start);
            read.message = piece.substr(start);
        }
    }
    read.kind = KindOfMessage(read.message);
    return read;
}

bool IsValidMessage(std::string_view piece) {
    if (piece.empty() || piece.back() != kTerminator) return false;
    return ReadPiece(piece).kind != MessageKind::Other;
}

void DecodeHeading(std::string_view message, AresResult& result) {
    if (message.size() < kHeadingLength) {
        throw std::invalid_argument("DecodeHeading: message shorter than a heading");
    }
    result.messageType = Field(message, 4, 1);
    result.kindOfTime = Field(message, 5, 1);
    result.timeType = Field(message, 6, 1);
    result.eventText = Field(message, 11, 3);
    result.heatText = Field(message, 14, 2);
    result.position = Field(message, 18, 2);
}

void DecodeLane(std::string_view message, AresResult& result) {
    if (message.size() < kLaneLength) {
        throw std::invalid_argument("DecodeLane: message shorter than a lane message");
    }
    result.laneText = Field(message, 5, 1);
    result.lapText = Field(message, 6, 2);
    result.laneTime = Field(message, 9, 12);
}

bool IsStartOfHeat(const AresResult& result) {
    return result.kindOfTime == kStartOfHeat;
}

bool IsNoTime(std::string_view laneTime) {
    return laneTime.find(kNoTime) != std::string_view::npos;
}

}  // namespace ares
