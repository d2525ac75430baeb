#pragma once

#include <iosfwd>

#include "app/simulator/SimulatorOptions.h"

namespace ares::simulator {

// What "simulate --stats" prints: the field distributions (StreamStatistics) side by side, a
// column for the simulated meets when no file is given or --meets is, then one for each file.
// A file holding a CR is read as a communications log (consoles never send one), any other
// as the console's bytes as captured; at 7 data bits (--line) the eighth bit of a file's bytes
// is cleared, as the capture does. Throws std::runtime_error naming a file it cannot read.
void PrintStatistics(const SimulatorOptions& options, std::ostream& out);

}  // namespace ares::simulator
