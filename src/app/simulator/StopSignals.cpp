#include "app/simulator/StopSignals.h"

#include <csignal>

namespace ares::simulator {
namespace {

volatile std::sig_atomic_t g_stopRequested = 0;

void NoteStop(int) {
    g_stopRequested = 1;
}

}  // namespace

StopSignals::StopSignals() {
    g_stopRequested = 0;
    struct sigaction action {};
    action.sa_handler = NoteStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: interrupted calls return EINTR
    ::sigaction(SIGINT, &action, &m_previousInterrupt);
    ::sigaction(SIGTERM, &action, &m_previousTerminate);
}

StopSignals::~StopSignals() {
    ::sigaction(SIGINT, &m_previousInterrupt, nullptr);
    ::sigaction(SIGTERM, &m_previousTerminate, nullptr);
}

bool StopSignals::Requested() {
    return g_stopRequested != 0;
}

}  // namespace ares::simulator
