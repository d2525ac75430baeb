#pragma once

#include <cstddef>
#include <string>

namespace ares {

// What the operator must see beside the lane board for as long as it holds. A plain value:
// the session keeps the current one, and tells a display at each change.
struct CaptureStatus {
    // Lane messages that came while the heading they belong to was unknown (after a piece
    // that is no message, or before the first heading since the session started): neither
    // stored nor shown. They are in the communications log.
    size_t lanesWithoutHeading = 0;

    bool operator==(const CaptureStatus&) const = default;
};

// Shows the capture status: told the whole of it at every change.
class CaptureStatusDisplay {
public:
    virtual ~CaptureStatusDisplay() = default;
    virtual void ShowCaptureStatus(const CaptureStatus& status) = 0;
};

}  // namespace ares
