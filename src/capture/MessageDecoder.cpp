#include "capture/MessageDecoder.h"

namespace ares {

DecodedPiece MessageDecoder::Decode(std::string_view piece) {
    const ReceivedPiece received = ReadPiece(piece);
    DecodedPiece decoded;
    decoded.piece = piece;
    decoded.noise = received.noise;
    switch (received.kind) {
        case MessageKind::Heading:
            DecodeHeading(received.message, m_heading);
            m_headingKnown = true;
            decoded.kind = DecodedPiece::Kind::Heading;
            decoded.fields = m_heading;
            break;
        case MessageKind::Lane:
            if (m_headingKnown) {
                decoded.kind = DecodedPiece::Kind::Lane;
                decoded.fields = m_heading;
                DecodeLane(received.message, decoded.fields);
            } else {
                decoded.kind = DecodedPiece::Kind::LaneWithoutHeading;
            }
            break;
        case MessageKind::KeepAlive:
            decoded.kind = DecodedPiece::Kind::KeepAlive;
            break;
        case MessageKind::Other:
            if (!piece.empty()) {
                m_headingKnown = false;
                decoded.kind = DecodedPiece::Kind::Undecodable;
            }
            break;
    }
    return decoded;
}

}  // namespace ares
