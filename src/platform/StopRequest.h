#pragma once

namespace ares {

// Requests from outside to end the program cleanly: Ctrl+C, SIGINT and SIGTERM on POSIX;
// Ctrl+C, Ctrl+Break and closing the console window on Windows.

// From now on such a request is noted instead of ending the process at once.
void WatchForStopRequests();

// Whether a request has come since WatchForStopRequests.
bool StopRequested();

// Waits up to `milliseconds`; returns earlier when a request comes.
void WaitUnlessStopRequested(int milliseconds);

}  // namespace ares
