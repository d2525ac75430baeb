#pragma once

#include <string>

namespace ares {

// For a program reachable from the network: when it runs as root (POSIX), it becomes the
// unprivileged user "nobody" for good (its groups dropped, no way back, no new privileges
// through set-user-id programs) and says so ("gave up root: now nobody"); otherwise it
// changes nothing and returns "". Throws std::runtime_error when it is root and cannot give
// it up: such a program must not go on. On Windows nothing is done: a desk's program runs as
// the desk's user.
std::string GiveUpRootPrivileges();

// Asks the system to end this process first when memory runs out, before the programs whose
// loss would cost more (the capture). Nothing on Windows.
void OfferToEndFirstWhenMemoryRunsOut();

}  // namespace ares
