#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "capture/AresMessage.h"
#include "capture/DatabaseWrite.h"

namespace ares {

class LaneBoard;

// What live capture and the replay of a log do differently with the same messages.
class MessagePolicy {
public:
    virtual ~MessagePolicy() = default;

    // The meet code stored with each time; none for the replay, whose rows take the table's
    // default.
    virtual std::optional<std::string> MeetCode() const = 0;
    // Whether times are being stored now.
    virtual bool Storing() const = 0;
    // The live board leaves no-times off; the replay shows them.
    virtual bool ShowsNoTimes() const = 0;

    // Line noise in front of a message, and a piece that is no message.
    virtual void LineNoise(std::string_view noise) = 0;
    virtual void Undecodable(std::string_view piece) = 0;
    // A lane message that came while its heading was unknown: it is neither stored nor shown.
    virtual void LaneWithoutHeading(std::string_view piece) = 0;
    // A start of heat is about to clear the earlier times of its heat.
    virtual void BeforeHeatClear() = 0;

    // A lane time to add or a heat to clear. Live capture hands it on to be stored, at once
    // or once the database takes it; the replay stores it at once, and a failure stops it.
    virtual void Store(const DatabaseWrite& write) = 0;
};

// Decodes one piece of the stream into its current result, stores what is to be stored and
// shows it on the lane board: a heading sets the heading fields (a start of heat first
// clears the earlier times of its heat), a lane message sets the lane fields and adds a row.
//
// A lane message is filed under the heading before it only while that heading is known to
// be its own. The heading is known from a heading on, and unknown again after a piece that
// is neither a heading, a lane message nor a keep-alive (a heading the line cut short, two
// messages run together): the lane messages after such a piece may belong to a heading the
// line spoiled. Several lane messages after one heading all stay filed under it. A heading
// lost whole, without a byte left of it, cannot be told from that case.
class MessageHandler {
public:
    explicit MessageHandler(LaneBoard& board) : m_board(board) {}

    void Handle(std::string_view piece, MessagePolicy& policy);

    // The heading is unknown until the next one arrives: at the start of a session or a
    // replay, whose bytes follow a gap in which the console may have sent any heading.
    void ForgetHeading() { m_headingKnown = false; }
    bool HeadingKnown() const { return m_headingKnown; }
    // The fields decoded so far: the last heading's and the last lane message's.
    const AresResult& Result() const { return m_result; }

private:
    void Heading(std::string_view message, MessagePolicy& policy);
    void Lane(std::string_view message, MessagePolicy& policy);

    AresResult m_result;
    LaneBoard& m_board;
    bool m_headingKnown = false;
};

}  // namespace ares
