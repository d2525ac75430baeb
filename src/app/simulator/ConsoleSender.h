#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/simulator/ConsoleMessages.h"
#include "app/simulator/ConsoleStream.h"
#include "app/simulator/SeededRandom.h"

namespace ares::simulator {

// Puts a console's messages on the line, as a real line delivers them. With line noise on,
// it now and then
//   - puts 1 to 3 stray bytes (NUL, DEL, "x") in front of a heading or lane message;
//   - loses a heading (left out, or a byte of it lost), so that its lane message arrives
//     alone; never a heading that starts a heat;
//   - adds the 22-byte time of day after the lane message of a start.
// The noise is drawn from its own seed, so a meet with noise is the same meet underneath.
class ConsoleSender {
public:
    // noiseSeed: line noise drawn from this seed; nothing: a clean line.
    ConsoleSender(ConsoleStream& stream, std::optional<uint32_t> noiseSeed);

    // A heading and its lane message.
    void Send(const Heading& heading, const LaneResult& lane);
    // The keep-alives of `seconds` of quiet line, one a second.
    void Pause(int seconds);

private:
    std::string StrayBytes();

    ConsoleStream& m_stream;
    std::optional<SeededRandom> m_noise;
};

}  // namespace ares::simulator
