#pragma once

#include <string>

namespace ares {

// Keeps where the web board is served ("ADDRESS:PORT", "PORT", or empty for not at all) for
// the next run (the desktop program's settings file).
class WebBoardMemory {
public:
    virtual ~WebBoardMemory() = default;
    // Throws std::runtime_error with a text for the operator when it cannot be kept.
    virtual void RememberWebBoard(const std::string& listen) = 0;
};

}  // namespace ares
