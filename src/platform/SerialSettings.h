#pragma once

#include <string>
#include <string_view>

namespace ares {

enum class Parity { None, Even, Odd, Mark, Space };

// The line settings of a serial port, as written "9600,N,8,1": baud, parity letter, data
// bits, stop bits.
struct SerialSettings {
    int baud = 9600;
    Parity parity = Parity::None;
    int dataBits = 8;
    int stopBits = 1;

    bool operator==(const SerialSettings&) const = default;
};

// Reads "baud,parity,data,stop". The parity letter is N, E, O, M or S in either case; data
// bits are 5 to 8; stop bits 1 or 2; the baud must be a speed the terminal driver offers.
// Mark and space parity are accepted only where the driver has them. Throws
// std::runtime_error naming the text and the field it cannot honour.
SerialSettings ParseSerialSettings(std::string_view text);

// "9600,N,8,1" again.
std::string FormatSerialSettings(const SerialSettings& settings);

#ifndef _WIN32
// Puts the terminal behind fd into raw mode with these settings: no echo, no line editing,
// no character translation, no flow control, the modem lines ignored (CLOCAL), the receiver
// on (CREAD), and reads that never wait (VMIN 0, VTIME 0). Reads the settings back and
// throws std::runtime_error, starting with "what" (e.g. the port's name), when the device
// did not take them.
void ApplySerialSettings(int fd, const SerialSettings& settings, std::string_view what);
#endif

}  // namespace ares
