#pragma once

#include <cstddef>

namespace ares {

// One read of a serial port (a poll's ReadAll, a listen's Read) stops after this much even if
// the device keeps delivering, so a read never turns into an endless loop behind a device that
// does not stop sending. 64 KiB is 68 times what a 9600-baud line brings in a 500 ms poll, so
// nothing waits long behind it, while what one poll holds in memory and stores before the next
// tick stays small when a faster source (a simulator at full speed) keeps the port full: the
// rest waits in the port.
inline constexpr size_t kMostBytesPerRead = size_t{64} << 10;

}  // namespace ares
