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

    // Lane times and heat clears not yet in the results database, kept in order in the
    // journal; `notOnDisk` of them in memory only, while the journal cannot be written.
    size_t timesWaiting = 0;
    size_t heatClearsWaiting = 0;
    size_t notOnDisk = 0;
    // The database's own words for why they wait.
    std::string databaseWords;
    // Whether times are being stored (the operator's answer at going online).
    bool storing = false;
    // The trying has stopped on a failure that cannot pass, until the operator goes online
    // again with storing.
    bool storingStopped = false;
    // The journal the waiting writes are kept in ("c:\tmp\ares-waiting-....txt"), and why it
    // cannot be written when it cannot.
    std::string journalPath;
    std::string journalWords;

    bool operator==(const CaptureStatus&) const = default;
};

// Shows the capture status: told the whole of it at every change.
class CaptureStatusDisplay {
public:
    virtual ~CaptureStatusDisplay() = default;
    virtual void ShowCaptureStatus(const CaptureStatus& status) = 0;
};

}  // namespace ares
