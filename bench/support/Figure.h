#pragma once

#include <string>
#include <string_view>

namespace ares::bench {

// Which side of its limit a figure must stay on.
enum class Limit { AtMost, AtLeast };

// Prints one figure with the limit it is held against as a line that bench/run gathers into
// its table:
//   FIGURE|<what>|<measured> <unit>|<at most|at least> <limit> <unit>|PASS or MISS
// The numbers are printed with three significant digits.
void PrintFigure(std::string_view what, double measured, std::string_view unit, Limit kind,
                 double limit);

// A figure shown beside the others without a limit of its own (rows per second, the
// breakdown of a cost):  FIGURE|<what>|<measured> <unit>|-|info
void PrintInfo(std::string_view what, double measured, std::string_view unit);

// A figure that could not be measured (the benchmark failed): shown as a miss with the reason.
void PrintNotMeasured(std::string_view what, std::string_view reason);

// Three significant digits, without an exponent for ordinary sizes.
std::string ThreeDigits(double value);

}  // namespace ares::bench
