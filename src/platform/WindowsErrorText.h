#pragma once

#include <cstdint>
#include <string>
#include <system_error>

namespace ares {

// The system's own text for a Win32 error code (GetLastError), in UTF-8, without the line
// end Windows puts after it; "error N" when the system has none.
std::string WindowsErrorText(uint32_t error);

// Win32 error codes as std::error_code's category, with the system's own texts.
const std::error_category& WindowsErrors();

}  // namespace ares
