#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace ares {

// Whether a failure of the results database may pass by itself, so that the same write can
// be tried again later.
enum class StoreFailure {
    // The database cannot take the write as it stands (its table gone or changed, the file
    // replaced, no right to write, a value it refuses): trying again changes nothing until
    // someone puts it right.
    Lasting,
    // The database is busy, away or full (locked by another program, the server stopped or
    // out of reach, the disk full): the same write may be taken later.
    Passing,
};

// A failure of the results database: the text says what failed and the engine's reason.
class StoreError : public std::runtime_error {
public:
    explicit StoreError(const std::string& text, StoreFailure failure = StoreFailure::Lasting)
        : std::runtime_error(text), m_failure(failure) {}

    StoreFailure Failure() const { return m_failure; }
    bool MayPass() const { return m_failure == StoreFailure::Passing; }

    // Set when an append's commit was sent and its answer never came: the ticket by which
    // the database can be asked later whether the row landed (ResultsStore::WhetherLanded).
    // Without one, the write is known not to have been done.
    const std::optional<std::string>& CommitTicket() const { return m_commitTicket; }
    void SetCommitTicket(std::string ticket) { m_commitTicket = std::move(ticket); }

private:
    StoreFailure m_failure;
    std::optional<std::string> m_commitTicket;
};

}  // namespace ares
