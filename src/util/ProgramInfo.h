#pragma once

namespace ares {

// The title of every message box and input box of the program.
inline constexpr const char* kProgramTitle = "ARES Data Capture";

}  // namespace ares
