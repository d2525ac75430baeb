#include "app/simulator/LineParity.h"

#include <bit>

namespace ares::simulator {

bool ParityInEighthBit(const LineSettings& line) {
    return line.dataBits == 7 && line.parity != Parity::None;
}

char WithParityBit(char byte, Parity parity) {
    const unsigned seven = static_cast<unsigned char>(byte) & 0x7fu;
    const bool oddOnes = std::popcount(seven) % 2 == 1;
    bool eighth = false;
    switch (parity) {
        case Parity::Even:
            eighth = oddOnes;
            break;
        case Parity::Odd:
            eighth = !oddOnes;
            break;
        case Parity::Mark:
            eighth = true;
            break;
        case Parity::Space:
        case Parity::None:
            eighth = false;
            break;
    }
    return static_cast<char>(seven | (eighth ? 0x80u : 0u));
}

std::string OnTheLine(std::string_view bytes, const LineSettings& line) {
    std::string sent(bytes);
    if (!ParityInEighthBit(line)) return sent;
    for (char& byte : sent) byte = WithParityBit(byte, line.parity);
    return sent;
}

}  // namespace ares::simulator
