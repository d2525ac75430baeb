#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ares::bench {

// SQLite keeps up to 2000 KiB of pages in each connection's cache (its default cache_size of
// -2000). The capture leaves that default: the cache fills as the session writes new pages to
// the database, and then stays at its bound.
inline constexpr double kPageCacheKiB = 2000;

// A capture's resident size as a session goes on.
struct MemorySample {
    double messages = 0;  // console messages handled so far
    double residentKiB = 0;
    double databaseKiB = 0;  // the results database's main file
};

// The samples of one session, and what they show once SQLite's page cache has filled: the
// growth before it is a warm-up, bounded by the cache; the slope after it is what a long meet
// would add.
class MemoryCurve {
public:
    void Add(const MemorySample& sample) { m_samples.push_back(sample); }
    const std::vector<MemorySample>& Samples() const { return m_samples; }

    // The first sample at which the session has added a quarter more than the page cache
    // holds to the database file (a checkpoint may lag behind what the cache saw); nothing
    // when the session never did.
    std::optional<size_t> WarmedUpAt() const;
    // Least-squares slope of the resident size over the messages, in KiB per 100,000
    // messages: past the warm-up, or over the whole session.
    std::optional<double> SlopePastWarmUp() const;
    double SlopeWhole() const;

    // About `points` samples, evenly spread, as "messages: resident KiB (database KiB)" one a
    // line, the warm-up's end marked.
    std::string Curve(size_t points) const;

private:
    std::vector<MemorySample> m_samples;
};

}  // namespace ares::bench
