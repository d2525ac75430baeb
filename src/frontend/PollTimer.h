#pragma once

namespace ares {

// The capture window's polling timer; each tick runs CaptureSession::PollTick. It ticks
// only once it has an interval and is enabled, and nothing stops it afterwards.
class PollTimer {
public:
    virtual ~PollTimer() = default;
    virtual void SetInterval(int milliseconds) = 0;
    virtual void SetEnabled(bool enabled) = 0;
};

}  // namespace ares
