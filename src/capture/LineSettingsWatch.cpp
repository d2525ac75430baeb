#include "capture/LineSettingsWatch.h"

#include <bit>

namespace ares {

void LineSettingsWatch::Start(const LineSettings& settings) {
    *this = LineSettingsWatch{};
    m_watching = settings.dataBits == 8;
}

LineSuspicion LineSettingsWatch::Observe(std::string_view bytes) {
    if (!m_watching) return LineSuspicion::None;
    for (unsigned char b : bytes) {
        if (b == 0x04) ++m_terminators;
        if (b == 0x84) ++m_parityTerminators;
        if (b >= 0x80) ++m_highBytes;
        if (std::popcount(b) % 2 != 0) ++m_oddBytes;
    }
    m_bytes += bytes.size();
    if (m_bytes < kBytesBeforeJudging) return LineSuspicion::None;
    if (m_terminators == 0 && m_parityTerminators > 0) {
        m_watching = false;
        return LineSuspicion::SevenBitsEvenParity;
    }
    // With odd parity every byte holds an odd number of ones; ASCII text, and line noise,
    // hold about as many bytes of either kind. A little noise is allowed for.
    if (m_highBytes > 0 && m_oddBytes * 100 >= m_bytes * 98) {
        m_watching = false;
        return LineSuspicion::SevenBitsOddParity;
    }
    if (m_terminators > 0) {
        m_watching = false;  // messages are framed and their bytes look like text
        return LineSuspicion::None;
    }
    // No kind of end yet (a line of noise, another speed): keep watching.
    return LineSuspicion::None;
}

}  // namespace ares
