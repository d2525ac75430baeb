#pragma once

#include <cstddef>
#include <string_view>

namespace ares {

// A child program's end of what its parent (ChildProgram) made: its standard input to read,
// its standard output to answer on.
class ParentLink {
public:
    ParentLink();

    // Reads up to `size` bytes, waiting for them; 0 once the parent has closed its end or is
    // gone.
    size_t Read(char* buffer, size_t size);

    // Hands `bytes` to the parent without waiting: false when they did not all fit (the parent
    // reads only at its ticks; what does not fit is left out, never waited for).
    bool Tell(std::string_view bytes);

private:
    bool m_socket = false;
};

}  // namespace ares
