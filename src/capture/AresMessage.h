#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ares {

// Every ARES message ends with EOT, which counts in its length: headings are 20 bytes,
// lane messages 21. The stream is cut at the terminator.
inline constexpr char kTerminator = '\x04';
inline constexpr std::string_view kTerminatorText{"\x04", 1};
inline constexpr size_t kHeadingLength = 20;
inline constexpr size_t kLaneLength = 21;

// Headings and lane messages begin SOH STX BS. Real lines carry stray bytes before it (NUL,
// DEL, "x"), which would otherwise make a heading look like a lane message by its length.
inline constexpr std::string_view kMessageStart{"\x01\x02\x08", 3};

// Between races the console sends a keep-alive about once a second: SOH DC2 "9" DC4, two
// bytes ("TP"), EOT.
inline constexpr std::string_view kKeepAliveStart{"\x01\x12\x39\x14", 4};
inline constexpr size_t kKeepAliveLength = 7;

// The kind of time that starts a heat afresh (compared exactly: a lowercase s is ordinary).
inline constexpr std::string_view kStartOfHeat = "S";
// A lane time containing this is a no-time; the live board does not show it.
inline constexpr std::string_view kNoTime = "-.--";

enum class MessageKind { Heading, Lane, KeepAlive, Other };

// Headings and lane messages by length alone; a keep-alive by its length and its first four
// bytes.
MessageKind KindOfMessage(std::string_view message);

// A piece of the stream as cut at EOT: the line noise in front of its message, if any, and
// the message itself. A piece that does not begin with SOH STX BS but holds it further on
// is read from there, and the bytes before it are noise; every other piece is a message
// whole (the bytes of a piece without any message start are judged by its length alone).
struct ReceivedPiece {
    std::string_view noise;
    std::string_view message;
    MessageKind kind = MessageKind::Other;
};

ReceivedPiece ReadPiece(std::string_view piece);

// The capture window's current result: nine text fields exactly as cut from their messages,
// untrimmed. Headings set the first six, lane messages the last three.
struct AresResult {
    std::string messageType;  // heading position 4
    std::string kindOfTime;   // heading position 5
    std::string timeType;     // heading position 6
    std::string eventText;    // heading positions 11-13
    std::string heatText;     // heading positions 14-15
    std::string position;     // heading positions 18-19
    std::string laneText;     // lane position 5
    std::string lapText;      // lane positions 6-7
    std::string laneTime;     // lane positions 9-20

    bool operator==(const AresResult&) const = default;
};

// True for a piece that ends with EOT and holds a complete, recognised message (a heading, a
// lane message or a keep-alive), after any line noise in front of it.
bool IsValidMessage(std::string_view piece);

// Sets the six heading fields from a message of at least 20 bytes; does not look at the
// terminator or the positions that are not read. Throws std::invalid_argument when shorter.
void DecodeHeading(std::string_view message, AresResult& result);

// Sets the three lane fields from a message of at least 21 bytes; as DecodeHeading.
void DecodeLane(std::string_view message, AresResult& result);

bool IsStartOfHeat(const AresResult& result);
bool IsNoTime(std::string_view laneTime);

}  // namespace ares
