#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "capture/AresMessage.h"

namespace ares {

class LaneBoard;
class ResultsStore;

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
    // A start of heat is about to clear the earlier times of its heat.
    virtual void BeforeHeatClear() = 0;

    // Runs one database step and says whether it was done. Live capture switches storing off
    // at a failure and goes on; the replay stops there (the failure is thrown on).
    virtual bool Store(const std::function<void()>& step) = 0;
    // A heat clear or a lane time that storing did not take.
    virtual void HeatNotCleared(const AresResult& heading) = 0;
    virtual void TimeNotStored(const AresResult& lane) = 0;
};

// Decodes one piece of the stream into the current result, stores what is to be stored and
// shows it on the lane board: a heading sets the heading fields (a start of heat first
// clears the earlier times of its heat), a lane message sets the lane fields and adds a row.
class MessageHandler {
public:
    MessageHandler(AresResult& result, ResultsStore& store, LaneBoard& board)
        : m_result(result), m_store(store), m_board(board) {}

    void Handle(std::string_view piece, MessagePolicy& policy);

private:
    void Heading(std::string_view message, MessagePolicy& policy);
    void Lane(std::string_view message, MessagePolicy& policy);

    AresResult& m_result;
    ResultsStore& m_store;
    LaneBoard& m_board;
};

}  // namespace ares
