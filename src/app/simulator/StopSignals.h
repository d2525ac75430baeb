#pragma once

#include <signal.h>

namespace ares::simulator {

// While it lives, SIGINT and SIGTERM only note that a stop was asked for. The handlers are
// installed without SA_RESTART, so a wait or a blocked write returns early and the caller
// can look at Requested() and wind down (remove its COM link, print its summary). The
// handlers in place before are put back at the end.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    static bool Requested();

private:
    struct sigaction m_previousInterrupt {};
    struct sigaction m_previousTerminate {};
};

}  // namespace ares::simulator
