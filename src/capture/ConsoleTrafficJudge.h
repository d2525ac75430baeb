#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/LineSettings.h"

namespace ares {

// What a listen on a port brought.
struct TrafficHeard {
    size_t bytes = 0;
    size_t keepAlives = 0;
    size_t results = 0;      // headings and lane messages
    size_t otherPieces = 0;  // pieces ended by EOT that are no console message

    size_t ConsoleMessages() const { return keepAlives + results; }
};

// Judges whether the bytes heard on a port at some line settings are an ARES console's: its
// keep-alives (about one a second between races) and its headings and lane messages, each
// opening as the console opens it. The eighth bit is judged as the line watch of a capture
// judges it: when every byte holds an even (or every byte an odd) number of ones and some have
// the eighth bit set, it is a parity bit and the console sends 7 data bits with even (odd)
// parity; when every byte has it set, it is the stop bit of a console that sends 7 data bits
// without parity. The messages are then read from the seven bits below it.
class ConsoleTrafficJudge {
public:
    // Messages that make the judge sure before the listen's time is up.
    static constexpr size_t kMessagesToBeSure = 2;

    explicit ConsoleTrafficJudge(const LineSettings& listenedAt) : m_listenedAt(listenedAt) {}

    void Hear(std::string_view bytes);

    // The console's line settings, when what was heard so far is console traffic: at least one
    // console message, and no more pieces of something else than console messages.
    std::optional<LineSettings> ConsoleSettings() const;
    // Enough console messages to stop listening.
    bool Sure() const;
    // What was heard, as read at the settings ConsoleSettings gives (or as listened at).
    TrafficHeard Heard() const;

private:
    enum class EighthBit { Data, EvenParity, OddParity, StopBit };

    EighthBit JudgeEighthBit() const;
    TrafficHeard Count(EighthBit eighth) const;

    LineSettings m_listenedAt;
    std::string m_bytes;  // the first bytes of the listen; a few seconds' worth are enough
    size_t m_bytesHeard = 0;
};

}  // namespace ares
