#pragma once

#include <cstdint>
#include <string>

#include "frontend/CaptureStatus.h"

namespace ares {

// The capture status in the operator's words.

// What must be noticed now, as one text: the console adapter gone and waited for, or a
// console silent while the port is open; then the times waiting for the database and the lane
// messages not filed (DescribeCaptureStatus). Empty when there is nothing to notice.
std::string DescribeStatusNotices(const CaptureStatus& status);

// The status line: "Online on COM5 at 9600,E,7,1; storing on; none waiting for the database;
// console last heard 14:02:33; web board: serving on http://127.0.0.1:8080/". Without the
// last-heard part where the line is printed at each change (it changes with every read).
std::string DescribeStatusLine(const CaptureStatus& status, bool withLastHeard = true);

// "14:02:33": a moment (milliseconds since 1970, UTC) as this machine's time of day.
std::string FormatTimeOfDay(int64_t wallMs);

}  // namespace ares
