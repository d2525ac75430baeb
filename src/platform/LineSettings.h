#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ares {

enum class Parity { None, Even, Odd, Mark, Space };

// The line settings of a serial port: baud, parity, data bits, stop bits. The default is the
// console's as the program starts, 9600,N,8,1. Read from text once, where the operator or a
// file gives them; passed on as this value.
struct LineSettings {
    int baud = 9600;
    Parity parity = Parity::None;
    int dataBits = 8;
    int stopBits = 1;

    // As the operator and the settings file write them: "9600,E,7,1".
    std::string Text() const;

    bool operator==(const LineSettings&) const = default;
};

// A text read as line settings: the settings, or the refusal that says which field cannot be
// honoured ("Serial settings "9601,N,8,1" cannot be used: the serial driver offers no speed
// of 9601 baud").
struct ParsedLineSettings {
    std::optional<LineSettings> settings;
    std::string refusal;  // empty when the text was read

    explicit operator bool() const { return settings.has_value(); }
    // The settings; throws std::runtime_error with the refusal when there are none.
    const LineSettings& Value() const;
};

// Reads "baud,parity,data,stop". The parity letter is N, E, O, M or S in either case; data
// bits are 5 to 8; stop bits 1 or 2; the baud must be a speed the terminal driver offers.
// Mark and space parity are accepted only where the driver has them.
ParsedLineSettings ParseLineSettings(std::string_view text);

#ifndef _WIN32
// Puts the terminal behind fd into raw mode with these settings: no echo, no line editing,
// no character translation, no flow control, the modem lines ignored (CLOCAL), the receiver
// on (CREAD), and reads that never wait (VMIN 0, VTIME 0). Reads the settings back and
// throws std::runtime_error, starting with "what" (e.g. the port's name), when the device
// did not take them.
void ApplySerialSettings(int fd, const LineSettings& settings, std::string_view what);
#endif

}  // namespace ares
