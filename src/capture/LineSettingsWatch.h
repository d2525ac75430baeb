#pragma once

#include <cstddef>
#include <string_view>

#include "platform/LineSettings.h"

namespace ares {

// What a port opened at 8 data bits suggests about the console at its other end.
enum class LineSuspicion {
    None,
    // No EOT, but EOT with the eighth bit set (0x84): 7 data bits with even (or mark) parity.
    SevenBitsEvenParity,
    // Every byte holds an odd number of ones, some with the eighth bit set: 7 data bits with
    // odd parity, which leaves EOT itself alone and garbles the texts.
    SevenBitsOddParity,
};

// Watches the bytes a session reads for the signs of a console that sends 7 data bits and a
// parity bit while the port is read at 8: the program would then frame nothing, or store
// garbled texts, and a quiet pool looks the same. Judges once enough bytes have come, and
// tells at most once per start.
class LineSettingsWatch {
public:
    // Bytes read before the line is judged: a few seconds of results, or half a minute of
    // keep-alives.
    static constexpr size_t kBytesBeforeJudging = 256;

    // Starts watching afresh for a port opened with these settings; only 8 data bits are
    // watched.
    void Start(const LineSettings& settings);
    void Stop() { m_watching = false; }

    // The bytes just read. Returns a suspicion once, when the bytes so far show it;
    // LineSuspicion::None otherwise, and always after a line that looked right.
    LineSuspicion Observe(std::string_view bytes);

    size_t BytesSeen() const { return m_bytes; }
    size_t ParityTerminators() const { return m_parityTerminators; }
    size_t HighBytes() const { return m_highBytes; }

private:
    bool m_watching = false;
    size_t m_bytes = 0;
    size_t m_terminators = 0;
    size_t m_parityTerminators = 0;
    size_t m_highBytes = 0;
    size_t m_oddBytes = 0;  // bytes with an odd number of one bits
};

}  // namespace ares
