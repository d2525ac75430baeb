#pragma once

#include <string>
#include <string_view>

#include "platform/UniqueFd.h"

namespace ares::testing {

// A new pseudo-terminal as a test's serial line: the master end, which the test holds as the
// console's, and the path of the slave, which nothing has opened yet.
struct PtyMaster {
    UniqueFd master;
    std::string slavePath;

    // Writes all of `bytes` at the master end, as the console sends them; throws
    // std::runtime_error when the line takes no more.
    void Send(std::string_view bytes) const;
    // The slave end opened for reading without waiting, as a second program that holds the
    // line and reads nothing; throws std::runtime_error when it cannot be opened.
    UniqueFd HoldSlave() const;
};

// Throws std::runtime_error when the system has no pseudo-terminal to give.
PtyMaster OpenPtyMaster();

}  // namespace ares::testing
