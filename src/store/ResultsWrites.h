#pragma once

#include <functional>
#include <optional>
#include <string>

#include "store/TimeRow.h"

namespace ares {

// Called with an append's commit ticket just before its commit is sent, so that the caller
// can keep the ticket where it outlives the program. When it throws, the append is rolled
// back and the exception goes on.
using CommitNotice = std::function<void(const std::string& ticket)>;

// What a database says of an append whose commit's answer was lost.
enum class Landing {
    Landed,       // the row is in the table
    NotLanded,    // the row is not there and never will be: it may be sent again
    NotKnownYet,  // the commit is still going on at the server: ask again later
};

// The writes live capture makes, as the results store offers them: each may fail with a
// StoreError that says whether it may pass and, for an append whose commit's answer was lost,
// carries the ticket to ask about it later.
class ResultsWrites {
public:
    virtual ~ResultsWrites() = default;
    // Adds one row. A commit ticket is handed to `beforeCommit` (when given) before the row
    // is committed: after a failure at any later point, WhetherLanded(ticket) tells whether
    // the row is in the table.
    virtual void AppendTime(const TimeRow& row, const CommitNotice& beforeCommit) = 0;
    virtual void ClearHeatTimes(double event, double heat,
                                const std::optional<std::string>& meetCode) = 0;
    virtual Landing WhetherLanded(const std::string& ticket, const TimeRow& row) = 0;
};

}  // namespace ares
