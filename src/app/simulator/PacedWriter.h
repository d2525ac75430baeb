#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "app/simulator/LineGap.h"

namespace ares::simulator {

// 9600 baud with ten bits on the line per byte: a start bit, 8 data bits (or 7 and a parity
// bit) and a stop bit.
inline constexpr double kLineBytesPerSecond = 960.0;

// Bytes per second of a line at `baud`, ten bits a byte.
inline constexpr double LineBytesPerSecond(int baud) {
    return baud / 10.0;
}

struct Pacing {
    double speed = 1.0;  // times the line's own rate; 0 = as fast as the reader takes it
    uint32_t seed = 1;   // draws the chunk sizes
    double bytesPerSecond = kLineBytesPerSecond;  // the line's own rate
};

// Sizes of 1 to 64 bytes drawn from the seed, adding up to total: a console's bytes reach a
// reader in lumps of varying size, and framing must not depend on where they break.
std::vector<size_t> ChunkSizes(size_t total, uint32_t seed);

// When the byte at offset is due after the first: offset / (bytesPerSecond x speed) seconds;
// always zero at speed 0.
std::chrono::nanoseconds DueAfter(size_t offset, double speed,
                                  double bytesPerSecond = kLineBytesPerSecond);

// When each byte of a stream with quiet stretches is due: the bytes at the line's rate times
// the speed, each gap's quiet time divided by the speed. Nothing waits at speed 0.
class LineTimetable {
public:
    // gaps in order of offset.
    LineTimetable(const Pacing& pacing, std::vector<LineGap> gaps);

    // After the first byte was due.
    std::chrono::nanoseconds DueAfter(size_t offset) const;
    // The offset of the first gap beyond offset (SIZE_MAX when none): a chunk ends there, so
    // that the quiet falls between two writes.
    size_t NextGapAfter(size_t offset) const;

private:
    Pacing m_pacing;
    std::vector<LineGap> m_gaps;
    std::vector<std::chrono::nanoseconds> m_idleThrough;  // quiet up to and including gap i
};

struct WriteResult {
    size_t written = 0;
    bool stopped = false;  // stopRequested ended the writing early
};

// Writes bytes to fd chunk by chunk, each when it is due, keeping the line quiet for each gap
// (in order of offset). Waits for room when the fd takes no more, so it may be blocking or
// not. When the reader held the writing up for more than half a second, the schedule moves on
// from there instead of bursting to catch up. stopRequested is asked at least every 100 ms.
// Throws std::runtime_error starting with `what` when a write fails.
WriteResult WritePaced(int fd, std::string_view bytes, const Pacing& pacing,
                       const std::function<bool()>& stopRequested, std::string_view what,
                       const std::vector<LineGap>& gaps = {});

// Sleeps until the time point unless stopRequested answers true first (asked at least
// every 100 ms); false when stopped.
bool WaitUntil(std::chrono::steady_clock::time_point due,
               const std::function<bool()>& stopRequested);

}  // namespace ares::simulator
