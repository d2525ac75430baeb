#include "capture/AresMessage.h"

#include <stdexcept>

namespace ares {
namespace {

// Positions in the tables count from 1.
std::string Field(std::string_view message, size_t position, size_t length) {
    return std::string(message.substr(position - 1, length));
}

}  // namespace

MessageKind Kind_Of_Message(std::string_view message) {
    if (message.size() == kHeadingLength) return MessageKind::Heading;
    if (message.size() == kLaneLength) return MessageKind::Lane;
    if (message.size() == kKeepAliveLength && message.starts_with(kKeepAliveStart)) {
        return MessageKind::KeepAlive;
    }
    return MessageKind::Other;
}

ReceivedPiece Read_Piece(std::string_view piece) {
    ReceivedPiece read;
    read.message = piece;
    if (!piece.starts_with(kMessageStart)) {
        const size_t start = piece.find(kMessageStart);
        if (start != std::string_view::npos) {
            read.noise = piece.substr(0, start);
            read.message = piece.substr(start);
        }
    }
    read.kind = Kind_Of_Message(read.message);
    return read;
}

bool Message_Is_Valid(std::string_view piece) {
    if (piece.empty() || piece.back() != kTerminator) return false;
    return Read_Piece(piece).kind != MessageKind::Other;
}

void Decode_Heading(std::string_view message, AresResult& result) {
    if (message.size() < kHeadingLength) {
        throw std::invalid_argument("Decode_Heading: message shorter than a heading");
    }
    result.message_type = Field(message, 4, 1);
    result.Kind_of_time = Field(message, 5, 1);
    result.time_type = Field(message, 6, 1);
    result.Event_number_text = Field(message, 11, 3);
    result.Heat_number_text = Field(message, 14, 2);
    result.Position = Field(message, 18, 2);
}

void Decode_Lane(std::string_view message, AresResult& result) {
    if (message.size() < kLaneLength) {
        throw std::invalid_argument("Decode_Lane: message shorter than a lane message");
    }
    result.Lane_number_text = Field(message, 5, 1);
    result.current_lap_text = Field(message, 6, 2);
    result.Lane_time = Field(message, 9, 12);
}

bool Is_Start_Of_Heat(const AresResult& result) {
    return result.Kind_of_time == kStartOfHeat;
}

bool Is_No_Time(std::string_view laneTime) {
    return laneTime.find(kNoTime) != std::string_view::npos;
}

}  // namespace ares
