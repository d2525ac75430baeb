#pragma once

#include <stdexcept>

namespace ares {

// A failure of the results database: the text says what failed and the engine's reason.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace ares
