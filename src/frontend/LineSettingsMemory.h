#pragma once

#include "platform/LineSettings.h"

namespace ares {

// Keeps the line settings the operator chose for the next run (the desktop program's
// settings file).
class LineSettingsMemory {
public:
    virtual ~LineSettingsMemory() = default;
    // Throws std::runtime_error with a text for the operator when they cannot be kept.
    virtual void Remember(const LineSettings& lineSettings) = 0;
};

}  // namespace ares
