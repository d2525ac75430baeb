#include "capture/LineSilenceWatch.h"

namespace ares {

void LineSilenceWatch::Start(int64_t steadyMs, int64_t wallMs) {
    m_quietSinceSteadyMs = steadyMs;
    m_quietSinceWallMs = wallMs;
}

void LineSilenceWatch::Heard(int64_t steadyMs, int64_t wallMs) {
    m_lastHeardWallMs = wallMs;
    m_quietSinceSteadyMs = steadyMs;
    m_quietSinceWallMs = wallMs;
}

std::optional<int64_t> LineSilenceWatch::SilentSinceMs(int64_t steadyMs) const {
    if (steadyMs - m_quietSinceSteadyMs < kSilenceNoticeMs) return std::nullopt;
    return m_quietSinceWallMs;
}

}  // namespace ares
