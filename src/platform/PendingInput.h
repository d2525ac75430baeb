#pragma once

namespace ares {

// Whether the file descriptor or socket has something to read at once (or has been closed
// by its other end); never waits.
bool HasPendingInput(int descriptor);

}  // namespace ares
