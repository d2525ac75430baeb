#pragma once

#include <chrono>
#include <cstddef>

namespace ares::simulator {

// A quiet stretch of the line: nothing is sent for `idle` before the byte at `offset`, as a
// console between races sends only a keep-alive a second.
struct LineGap {
    size_t offset = 0;
    std::chrono::milliseconds idle{0};

    bool operator==(const LineGap&) const = default;
};

}  // namespace ares::simulator
