#pragma once

#include <string>
#include <string_view>

namespace ares {

// The line settings of the console as the program starts: 9600 baud, no parity, 8 data bits,
// 1 stop bit.
inline constexpr std::string_view kDefaultLineSettings = "9600,N,8,1";

// Keeps the line settings the operator chose for the next run (the desktop program's
// settings file).
class LineSettingsMemory {
public:
    virtual ~LineSettingsMemory() = default;
    // Throws std::runtime_error with a text for the operator when they cannot be kept.
    virtual void Remember(const std::string& lineSettings) = 0;
};

}  // namespace ares
