#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/simulator/ConsoleMessages.h"
#include "app/simulator/LineGap.h"
#include "capture/AresMessage.h"

namespace ares::simulator {

struct ConsoleMessage {
    enum class Kind {
        Heading,
        Lane,
        KeepAlive,
        LineNoise,        // stray bytes; they join the piece of the message after them
        SignedTimeOfDay,  // a 22-byte lane message, a sign before a time of day
        Damaged,          // a message the line spoiled
    };
    Kind kind;
    std::string bytes;
    std::chrono::milliseconds idleBefore{0};  // quiet line before the first byte
};

// What a console sends, message by message, together with what capturing it must give: for
// each lane message, in order, the row the capture poll stores - the fields of the latest
// heading with the lane message's own, as untrimmed texts. A lane message before the first
// heading gives no row: a capture that has just gone online does not know its heading.
//
// The lane rule: the stream is cut at EOT, and line noise in front of SOH STX BS is set
// aside. After a heading the current heading is known; a piece that is neither a heading, a
// lane message nor a keep-alive (a damaged message, a 22-byte lane message, noise in front of
// a keep-alive) makes it unknown, and a lane message while it is unknown gives no row, until
// the next heading. Several lane messages after one heading all take its fields.
//
// The rows are worked out from the messages' kinds and fields as they are added, never by
// reading the bytes back, so that they can check a capture's decoder.
class ConsoleStream {
public:
    // `noise` is stray bytes the line puts in front of the message. It may hold neither EOT
    // nor SOH STX BS (std::runtime_error), so that a capture still finds the message behind it.
    void Add(const Heading& heading, std::string_view noise = {});
    void Add(const LaneResult& lane, std::string_view noise = {});
    void AddKeepAlive();
    // A 22-byte lane message (EncodeSignedTimeOfDay).
    void AddSignedTimeOfDay(const LaneResult& lane, char sign = '+');
    // A message with bytes lost on the line. It must begin SOH STX BS, end with its only EOT
    // and be neither 20 nor 21 bytes long, so that it gives no row (std::runtime_error).
    void AddDamaged(std::string bytes);
    // Stray bytes on their own, as Add's noise: in front of whatever comes next, or left
    // unfinished at the end of the stream.
    void AddLineNoise(std::string_view noise);
    // The line stays quiet this long before the next message's first byte.
    void AddQuiet(std::chrono::milliseconds quiet);

    const std::vector<ConsoleMessage>& Messages() const { return m_messages; }
    const std::vector<AresResult>& ExpectedRows() const { return m_expectedRows; }
    // The rows left in the results table when times are stored all along: every heading whose
    // kind of time is "S" first deletes the rows already stored for its event and heat
    // (compared by numeric value, so blanks count as 0), so only the last start of a heat
    // swum again, or sent again, keeps its rows.
    std::vector<AresResult> RowsKept() const;
    // Whether ExpectedRows()[row] is among RowsKept().
    bool IsKept(size_t row) const { return m_kept.at(row); }
    // Lane messages that give no row by the lane rule.
    size_t LanesWithoutHeading() const { return m_lanesWithoutHeading; }

    // Every message's bytes, one after the other.
    std::string Bytes() const;
    // Where the line is quiet between the bytes, in order of offset into Bytes().
    std::vector<LineGap> Gaps() const;

private:
    void Push(ConsoleMessage::Kind kind, std::string bytes);
    // A piece that is no message the capture reads: the heading is unknown after it.
    void Undecodable(ConsoleMessage::Kind kind, std::string bytes);

    std::vector<ConsoleMessage> m_messages;
    std::vector<AresResult> m_expectedRows;
    std::vector<std::pair<int, int>> m_rowHeats;  // event and heat by value, one per row
    std::vector<bool> m_kept;                     // one per row
    AresResult m_current;
    std::pair<int, int> m_currentHeat{0, 0};
    // Unknown until the first heading, as in a capture that has just gone online.
    bool m_headingKnown = false;
    bool m_noiseWaiting = false;  // stray bytes wait to join the next piece
    std::chrono::milliseconds m_quiet{0};
    size_t m_lanesWithoutHeading = 0;
};

}  // namespace ares::simulator
