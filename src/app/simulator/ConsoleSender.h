#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/simulator/ConsoleMessages.h"
#include "app/simulator/ConsoleStream.h"
#include "app/simulator/LineNoise.h"
#include "app/simulator/SeededRandom.h"

namespace ares::simulator {

// Puts a console's messages on the line at the console's own times, as a real line delivers
// them: the console's clock runs on between messages, with a keep-alive at every second of
// it from consoles that send them and quiet line from those that do not; and the line adds
// its noise (LineNoise), drawn from a seed of its own so that a meet with noise is the same
// meet underneath. A heading is lost only by damage, never left out whole: a capture cannot
// tell a heading that never came from lane messages that follow one heading.
class ConsoleSender {
public:
    struct Line {
        bool keepAlives = true;  // the console sends one every second of quiet
        int keepAlivePhase = 0;  // hundredths past each second at which they come
        int clockAtStart = 0;    // the console's time of day when the meet begins, hundredths
        LineNoise noise = LineNoise::None;
        uint32_t noiseSeed = 1;
    };

    ConsoleSender(ConsoleStream& stream, const Line& line);

    // The console's clock: hundredths since the meet began, and the time of day.
    int64_t Now() const { return m_now; }
    int TimeOfDayNow() const;

    // The clock runs on to `at` (never back), keep-alives going out on the way.
    void RunUntil(int64_t at);
    // A heading and its lane message, now.
    void Send(const Heading& heading, const LaneResult& lane);
    // The end of the line's stream: what noise the line leaves after the last message.
    void Close();

private:
    std::string StrayBytes(int timesIn, int outOf, std::string_view kinds);
    void Started();

    ConsoleStream& m_stream;
    Line m_line;
    std::optional<SeededRandom> m_noise;
    int64_t m_now = 0;
    int64_t m_lineTime = 0;  // when the line last carried something
    int64_t m_nextKeepAlive = 0;
    bool m_started = false;
};

}  // namespace ares::simulator
