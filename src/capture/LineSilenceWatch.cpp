#include "capture/LineSilenceWatch.h"

#include "capture/AresMessage.h"

namespace ares {

void LineSilenceWatch::Start(int64_t steadyMs, int64_t wallMs) {
    m_keepAlivesHeard = false;
    Resume(steadyMs, wallMs);
}

void LineSilenceWatch::Resume(int64_t steadyMs, int64_t wallMs) {
    m_quietSinceSteadyMs = steadyMs;
    m_quietSinceWallMs = wallMs;
    m_heardSinceOpened = false;
}

void LineSilenceWatch::Heard(int64_t steadyMs, int64_t wallMs, std::string_view bytes) {
    m_lastHeardWallMs = wallMs;
    m_quietSinceSteadyMs = steadyMs;
    m_quietSinceWallMs = wallMs;
    m_heardSinceOpened = true;
    // A keep-alive split between two reads is found whole a second later.
    if (bytes.find(kKeepAliveStart) != std::string_view::npos) m_keepAlivesHeard = true;
}

std::optional<int64_t> LineSilenceWatch::SilentSinceMs(int64_t steadyMs) const {
    if (steadyMs - m_quietSinceSteadyMs < kSilenceNoticeMs) return std::nullopt;
    if (m_heardSinceOpened && !m_keepAlivesHeard) return std::nullopt;
    return m_quietSinceWallMs;
}

}  // namespace ares
