#pragma once

#include <string_view>

#include "capture/AresMessage.h"

namespace ares {

// What one piece of the stream, as cut at EOT, turned out to be.
struct DecodedPiece {
    enum class Kind {
        // Nothing between two terminators.
        Empty,
        // The console is there; nothing to show or store.
        KeepAlive,
        // A heading: fields holds its six heading fields.
        Heading,
        // A lane message filed under its heading: fields holds the heading's fields and the
        // lane's, the row to store and show.
        Lane,
        // A lane message that came while its heading was unknown: neither stored nor shown.
        LaneWithoutHeading,
        // Neither a heading, a lane message nor a keep-alive.
        Undecodable,
    };
    Kind kind = Kind::Empty;
    // The piece as cut, and the line noise in front of its message (empty when none).
    std::string_view piece;
    std::string_view noise;
    AresResult fields;
};

// Tells what each piece is and decodes its fields; it keeps only the heading that lane
// messages are filed under, and knows nothing of the board, the database or the operator.
//
// A lane message is filed under the heading before it only while that heading is known to
// be its own. The heading is known from a heading on, and unknown again after a piece that
// is neither a heading, a lane message nor a keep-alive (a heading the line cut short, two
// messages run together): the lane messages after such a piece may belong to a heading the
// line spoiled. Several lane messages after one heading all stay filed under it. A heading
// lost whole, without a byte left of it, cannot be told from that case.
class MessageDecoder {
public:
    // The views of the value returned point into piece.
    DecodedPiece Decode(std::string_view piece);

    // The heading is unknown until the next one arrives: at the start of a session or a
    // replay, whose bytes follow a gap in which the console may have sent any heading.
    void ForgetHeading() { m_headingKnown = false; }
    bool HeadingKnown() const { return m_headingKnown; }

private:
    // The last heading's fields; the lane fields stay empty.
    AresResult m_heading;
    bool m_headingKnown = false;
};

}  // namespace ares
