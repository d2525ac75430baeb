#pragma once

#include <string>
#include <vector>

#include "app/simulator/ConsoleMessages.h"
#include "capture/AresMessage.h"

namespace ares::simulator {

struct ConsoleMessage {
    enum class Kind { Heading, Lane, KeepAlive };
    Kind kind;
    std::string bytes;
};

// What a console sends, message by message, together with what capturing it must give: for
// each lane message, in order, the row the capture poll stores - the fields of the latest
// heading with the lane message's own, as untrimmed texts. Before the first heading the
// heading fields are empty, as they are in a freshly opened capture window.
class ConsoleStream {
public:
    void Add(const Heading& heading);
    void Add(const LaneResult& lane);
    void AddKeepAlive();

    const std::vector<ConsoleMessage>& Messages() const { return m_messages; }
    const std::vector<AresResult>& ExpectedRows() const { return m_expectedRows; }
    // The rows left in the results table when times are stored all along: every "S" heading
    // first deletes the rows already stored for its event and heat (compared by numeric
    // value), so only the last start of a heat swum again keeps its rows.
    std::vector<AresResult> RowsKept() const;
    // Whether ExpectedRows()[row] is among RowsKept().
    bool IsKept(size_t row) const { return m_kept.at(row); }

    // Every message's bytes, one after the other.
    std::string Bytes() const;

private:
    std::vector<ConsoleMessage> m_messages;
    std::vector<AresResult> m_expectedRows;
    std::vector<bool> m_kept;  // one per expected row
    AresResult m_current;
};

}  // namespace ares::simulator
