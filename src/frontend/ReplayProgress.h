#pragma once

#include <cstdint>

namespace ares {

// Told how far a replay of a communications log has come, so that a front end can show it
// and keep its window alive: a meet day's log takes many seconds.
class ReplayProgress {
public:
    virtual ~ReplayProgress() = default;
    // After each line of the log: the bytes of the file replayed so far, of its size (0 when
    // the size is not known).
    virtual void LineReplayed(uint64_t bytesDone, uint64_t bytesInAll) = 0;
    // The replay has ended, at the end of the log or stopped by a failure.
    virtual void ReplayEnded() = 0;
};

}  // namespace ares
