#pragma once

#include <cstdint>
#include <optional>

namespace ares {

// Watches for a console that has gone quiet. Between races a console sends a keep-alive about
// once a second, so a port that brings nothing for several seconds means a console switched
// off, a cable out or the wrong port. Times are given, never read from a clock here: a steady
// clock for how long, the wall clock (milliseconds since 1970, UTC) for when, to tell the
// operator.
class LineSilenceWatch {
public:
    // A silence this long is worth telling the operator.
    static constexpr int64_t kSilenceNoticeMs = 5000;

    // The port has opened (going online, the adapter back): silence is counted from now.
    void Start(int64_t steadyMs, int64_t wallMs);
    // A read brought bytes, whatever they were.
    void Heard(int64_t steadyMs, int64_t wallMs);

    // When the console was last heard; nothing before it was, in the program's life.
    std::optional<int64_t> LastHeardMs() const { return m_lastHeardWallMs; }
    // While the console is silent (nothing heard for kSilenceNoticeMs since it was last heard
    // or since the start, whichever came later): since when, on the wall clock.
    std::optional<int64_t> SilentSinceMs(int64_t steadyMs) const;

private:
    std::optional<int64_t> m_lastHeardWallMs;
    int64_t m_quietSinceSteadyMs = 0;
    int64_t m_quietSinceWallMs = 0;
};

}  // namespace ares
