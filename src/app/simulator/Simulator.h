#pragma once

#include <functional>
#include <iosfwd>

#include "app/simulator/SimulatorOptions.h"

namespace ares::simulator {

// Plays what the options ask for. With --pty the slave path is the first line on out,
// flushed before the first byte is written; the one-line summary goes to err. Returns 0,
// also when stopRequested ended it early (the summary says so); throws std::runtime_error
// when the log, the expected-rows file or the destination cannot be used.
int RunSimulator(const SimulatorOptions& options, std::ostream& out, std::ostream& err,
                 const std::function<bool()>& stopRequested);

}  // namespace ares::simulator
