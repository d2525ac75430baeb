#pragma once

#include <cstdint>

namespace ares {

// The operator's answer to the yes/no question, as the dialog hands it out: -1 for "Yes", 0
// for "No". The application owns the last answer and lends it to the dialog; it keeps its
// value until the next answer.
enum class YesNoAnswer : int16_t { No = 0, Yes = -1 };

}  // namespace ares
