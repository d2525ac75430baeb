#pragma once

#include <cstdint>

namespace ares {

// The question dialog's answer, owned by the application and lent to the dialog: -1 after
// "Yes", 0 after "No"; it keeps its value until the next answer.
struct YesNoAnswer {
    int16_t YesNo_Answer = 0;
};

}  // namespace ares
