#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace ares::simulator {

// 9600 baud with 8 data bits, no parity and 1 stop bit: ten bits on the line per byte.
inline constexpr double kLineBytesPerSecond = 960.0;

struct Pacing {
    double speed = 1.0;  // times the line's own rate; 0 = as fast as the reader takes it
    uint32_t seed = 1;   // draws the chunk sizes
};

// Sizes of 1 to 64 bytes drawn from the seed, adding up to total: a console's bytes reach a
// reader in lumps of varying size, and framing must not depend on where they break.
std::vector<size_t> ChunkSizes(size_t total, uint32_t seed);

// When the byte at offset is due after the first: offset / (960 x speed) seconds; always zero
// at speed 0.
std::chrono::nanoseconds DueAfter(size_t offset, double speed);

struct WriteResult {
    size_t written = 0;
    bool stopped = false;  // stopRequested ended the writing early
};

// Writes bytes to fd chunk by chunk, each when it is due. Waits for room with poll, so the
// fd may be blocking or not. When the reader held the writing up for more than half a
// second, the schedule moves on from there instead of bursting to catch up. stopRequested is
// asked at least every 100 ms. Throws std::runtime_error starting with `what` when a write
// fails.
WriteResult WritePaced(int fd, std::string_view bytes, const Pacing& pacing,
                       const std::function<bool()>& stopRequested, std::string_view what);

// Sleeps until the time point unless stopRequested answers true first (asked at least
// every 100 ms); false when stopped.
bool WaitUntil(std::chrono::steady_clock::time_point due,
               const std::function<bool()>& stopRequested);

}  // namespace ares::simulator
