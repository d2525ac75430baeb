#include "platform/StopRequest.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#include <signal.h>
#endif

#include <atomic>

namespace ares {
namespace {

#ifdef _WIN32
std::atomic<bool> g_stopRequested{false};
HANDLE g_stopEvent = nullptr;

BOOL WINAPI NoteStopRequest(DWORD) {
    g_stopRequested = true;
    if (g_stopEvent != nullptr) ::SetEvent(g_stopEvent);
    return TRUE;
}
#else
volatile sig_atomic_t g_stopRequested = 0;

void NoteStopRequest(int) {
    g_stopRequested = 1;
}
#endif

}  // namespace

void WatchForStopRequests() {
#ifdef _WIN32
    if (g_stopEvent == nullptr) g_stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(NoteStopRequest, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = NoteStopRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a wait in progress returns at once
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

bool StopRequested() {
    return g_stopRequested != 0;
}

void WaitUnlessStopRequested(int milliseconds) {
    if (StopRequested() || milliseconds <= 0) return;
#ifdef _WIN32
    if (g_stopEvent != nullptr) {
        ::WaitForSingleObject(g_stopEvent, static_cast<DWORD>(milliseconds));
    } else {
        ::Sleep(static_cast<DWORD>(milliseconds));
    }
#else
    // A signal ends the wait early (EINTR); the caller looks at StopRequested again.
    ::poll(nullptr, 0, milliseconds);
#endif
}

}  // namespace ares
