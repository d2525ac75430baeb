#pragma once

#include "store/TimeRow.h"

namespace ares {

// A write of capture to the results database: a lane time, or the clear of a heat that is
// started again.
struct DatabaseWrite {
    enum class Kind { AppendTime, ClearHeat };
    Kind kind = Kind::AppendTime;
    // AppendTime: the row. ClearHeat: the event, the heat and the meet code, in those fields.
    TimeRow row;
};

}  // namespace ares
