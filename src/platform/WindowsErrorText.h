#pragma once

#include <cstdint>
#include <string>

namespace ares {

// The system's own text for a Win32 error code (GetLastError), in UTF-8, without the line
// end Windows puts after it; "error N" when the system has none.
std::string WindowsErrorText(uint32_t error);

}  // namespace ares
