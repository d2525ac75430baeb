#pragma once

#include <cstddef>
#include <string_view>

namespace ares {

// Writing to a device that takes bytes only as fast as its line sends them: the master end
// of a pseudo-terminal, a serial port opened without waiting.

// Writes as much of `bytes` as fd takes now: 0 when it takes nothing now (it is full, or a
// signal came). Throws std::runtime_error "WHAT: cannot write: REASON" when the write fails.
size_t WriteWhatFits(int fd, std::string_view bytes, std::string_view what);

// Waits until fd can take more, a signal comes or `milliseconds` have gone by.
void WaitForRoom(int fd, int milliseconds);

}  // namespace ares
