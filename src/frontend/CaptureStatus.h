#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/LineSettings.h"

namespace ares {

// Whether the session reads the console's port, and how.
enum class CaptureMode { Offline, Online, RawCapture };

// What the operator must see beside the lane board: the status line (online or offline, the
// port and its line settings, storing, the times waiting for the database, when the console
// was last heard, the web board) and what must be noticed for as long as it holds (times
// waiting and why, lanes not filed, a silent console, an adapter gone). A plain value: the
// session works it out after every command and tick, and tells a display at each change.
struct CaptureStatus {
    CaptureMode mode = CaptureMode::Offline;
    // The COM port read (offline: the one the next go-online opens) and its line settings.
    int16_t portNumber = 0;
    LineSettings lineSettings;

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

    // When the console was last heard, keep-alives included (milliseconds since 1970, UTC);
    // nothing before it was.
    std::optional<int64_t> lastHeardMs;
    // While the port is open and nothing has come for some seconds: since when.
    std::optional<int64_t> silentSinceMs;
    // While the port's device is gone (the adapter pulled) and waited for: since when.
    std::optional<int64_t> adapterGoneSinceMs;
    // The web board's state as last shown ("web board: serving on http://..."); empty where
    // the front end has no web board.
    std::string webBoard;

    bool operator==(const CaptureStatus&) const = default;
};

// Shows the capture status: told the whole of it at every change.
class CaptureStatusDisplay {
public:
    virtual ~CaptureStatusDisplay() = default;
    virtual void ShowCaptureStatus(const CaptureStatus& status) = 0;
};

}  // namespace ares
