#include "support/Figure.h"

#include <cmath>
#include <cstdio>
#include <iostream>

namespace ares::bench {

std::string ThreeDigits(double value) {
    if (value == 0) return "0";
    if (!std::isfinite(value)) return std::to_string(value);
    // Counts stay whole numbers.
    if (value == std::round(value) && std::fabs(value) < 1e7) {
        return std::to_string(std::lround(value));
    }
    const int digitsBeforePoint = static_cast<int>(std::floor(std::log10(std::fabs(value)))) + 1;
    const int decimals = digitsBeforePoint >= 3 ? 0 : 3 - digitsBeforePoint;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void PrintFigure(std::string_view what, double measured, std::string_view unit, Limit kind,
                 double limit) {
    const bool pass = kind == Limit::AtMost ? measured <= limit : measured >= limit;
    // One flushed line each: bench/run reads them from a log the benchmark shares with
    // Google Benchmark's own report.
    std::cout << "FIGURE|" << what << "|" << ThreeDigits(measured) << " " << unit << "|"
              << (kind == Limit::AtMost ? "at most " : "at least ") << ThreeDigits(limit) << " "
              << unit << "|" << (pass ? "PASS" : "MISS") << std::endl;
}

void PrintInfo(std::string_view what, double measured, std::string_view unit) {
    std::cout << "FIGURE|" << what << "|" << ThreeDigits(measured) << " " << unit << "|-|info"
              << std::endl;
}

void PrintNotMeasured(std::string_view what, std::string_view reason) {
    std::cout << "FIGURE|" << what << "|not measured: " << reason << "|-|MISS" << std::endl;
}

}  // namespace ares::bench
