#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ares {

// Every ARES message ends with EOT, which counts in its length: headings are 20 bytes,
// lane messages 21. Framing rests on the terminator alone.
inline constexpr char kTerminator = '\x04';
inline constexpr std::string_view kTerminatorText{"\x04", 1};
inline constexpr size_t kHeadingLength = 20;
inline constexpr size_t kLaneLength = 21;

// The kind of time that starts a heat afresh (compared exactly: a lowercase s is ordinary).
inline constexpr std::string_view kStartOfHeat = "S";
// A lane time containing this is a no-time; the live board does not show it.
inline constexpr std::string_view kNoTime = "-.--";

enum class MessageKind { Heading, Lane, Other };

// Chosen by length alone.
MessageKind Kind_Of_Message(std::string_view piece);

// The capture window's current result: nine text fields exactly as cut from their messages,
// untrimmed. Headings set the first six, lane messages the last three.
struct AresResult {
    std::string message_type;       // heading position 4
    std::string Kind_of_time;       // heading position 5
    std::string time_type;          // heading position 6
    std::string Event_number_text;  // heading positions 11-13
    std::string Heat_number_text;   // heading positions 14-15
    std::string Position;           // heading positions 18-19
    std::string Lane_number_text;   // lane position 5
    std::string current_lap_text;   // lane positions 6-7
    std::string Lane_time;          // lane positions 9-20

    bool operator==(const AresResult&) const = default;
};

// True for a complete, recognised message: 20 or 21 bytes ending with EOT. The bytes before
// the last are not looked at.
bool Message_Is_Valid(std::string_view message);

// Sets the six heading fields from a message of at least 20 bytes; does not look at the
// terminator or the positions that are not read. Throws std::invalid_argument when shorter.
void Decode_Heading(std::string_view message, AresResult& result);

// Sets the three lane fields from a message of at least 21 bytes; as Decode_Heading.
void Decode_Lane(std::string_view message, AresResult& result);

bool Is_Start_Of_Heat(const AresResult& result);
bool Is_No_Time(std::string_view laneTime);

}  // namespace ares
