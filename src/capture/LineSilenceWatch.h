#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ares {

// Watches for a console that has gone quiet. A console that sends keep-alives sends one about
// once a second between races, so such a console heard from nothing for several seconds is
// switched off, its cable out or its adapter on another port. An older console sends nothing
// between races: once heard, its quiet says nothing. Nothing heard at all since the port
// opened is a silence whatever the console. Times are given, never read from a clock here: a
// steady clock for how long, the wall clock (milliseconds since 1970, UTC) for when, to tell
// the operator.
class LineSilenceWatch {
public:
    // A silence this long is worth telling the operator.
    static constexpr int64_t kSilenceNoticeMs = 5000;

    // A session opened the port (going online): silence is counted from now, for a console
    // not known yet.
    void Start(int64_t steadyMs, int64_t wallMs);
    // The port opened again on the same console (its adapter back): counted from now.
    void Resume(int64_t steadyMs, int64_t wallMs);
    // A read brought these bytes, whatever they were.
    void Heard(int64_t steadyMs, int64_t wallMs, std::string_view bytes);

    // When the console was last heard; nothing before it was, in the program's life.
    std::optional<int64_t> LastHeardMs() const { return m_lastHeardWallMs; }
    // While the console is silent: since when, on the wall clock.
    std::optional<int64_t> SilentSinceMs(int64_t steadyMs) const;

private:
    std::optional<int64_t> m_lastHeardWallMs;
    int64_t m_quietSinceSteadyMs = 0;
    int64_t m_quietSinceWallMs = 0;
    bool m_heardSinceOpened = false;
    bool m_keepAlivesHeard = false;
};

}  // namespace ares
