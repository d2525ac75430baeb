#include "platform/LineSettings.h"

#ifndef _WIN32
#include <termios.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <vector>

namespace ares {
namespace {

#ifdef _WIN32
// The speeds a Windows serial driver is asked for by name (the CBR_ rates).
constexpr int kBaudRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,
                              14400, 19200, 38400, 57600, 115200, 128000, 256000};

std::optional<int> SpeedCode(int baud) {
    for (const int rate : kBaudRates) {
        if (rate == baud) return rate;
    }
    return std::nullopt;
}

#else
struct BaudRate {
    int baud;
    speed_t code;
};

// The speeds the terminal driver offers by name. Rates such as 14400 or 28800 have no
// constant and are refused rather than silently rounded.
constexpr BaudRate kBaudRates[] = {
    {50, B50},           {75, B75},     {110, B110},   {134, B134},     {150, B150},
    {200, B200},         {300, B300},   {600, B600},   {1200, B1200},   {1800, B1800},
    {2400, B2400},       {4800, B4800}, {9600, B9600}, {19200, B19200}, {38400, B38400},
#ifdef B57600
    {57600, B57600},
#endif
#ifdef B115200
    {115200, B115200},
#endif
#ifdef B230400
    {230400, B230400},
#endif
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},
#endif
#ifdef B576000
    {576000, B576000},
#endif
#ifdef B921600
    {921600, B921600},
#endif
#ifdef B1000000
    {1000000, B1000000},
#endif
#ifdef B1152000
    {1152000, B1152000},
#endif
#ifdef B1500000
    {1500000, B1500000},
#endif
#ifdef B2000000
    {2000000, B2000000},
#endif
};

std::optional<speed_t> SpeedCode(int baud) {
    for (const BaudRate& rate : kBaudRates) {
        if (rate.baud == baud) return rate.code;
    }
    return std::nullopt;
}

#endif

std::optional<int> WholeNumber(std::string_view field) {
    int value = 0;
    const char* end = field.data() + field.size();
    auto [stop, error] = std::from_chars(field.data(), end, value);
    if (field.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// Mark and space parity: Windows' serial drivers have them, a POSIX terminal driver with CMSPAR.
#if defined(_WIN32) || defined(CMSPAR)
#define ARES_MARK_AND_SPACE_PARITY 1
#endif

char ParityLetter(Parity parity) {
    switch (parity) {
        case Parity::None:
            return 'N';
        case Parity::Even:
            return 'E';
        case Parity::Odd:
            return 'O';
        case Parity::Mark:
            return 'M';
        case Parity::Space:
            return 'S';
    }
    return '?';
}

#ifndef _WIN32
tcflag_t CharacterSize(int dataBits) {
    switch (dataBits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

tcflag_t ParityFlags(Parity parity) {
    switch (parity) {
        case Parity::None:
            return 0;
        case Parity::Even:
            return PARENB;
        case Parity::Odd:
            return PARENB | PARODD;
#ifdef CMSPAR
        case Parity::Mark:
            return PARENB | CMSPAR | PARODD;
        case Parity::Space:
            return PARENB | CMSPAR;
#else
        default:
            return 0;  // never reached: ParseLineSettings refuses M and S here
#endif
    }
    return 0;
}

tcflag_t ParityMask() {
#ifdef CMSPAR
    return PARENB | PARODD | CMSPAR;
#else
    return PARENB | PARODD;
#endif
}

#endif

std::vector<std::string_view> CommaFields(std::string_view text) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        fields.push_back(
            text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos) return fields;
        start = comma + 1;
    }
}

// Each reader gives the field's value, or nothing with `why` saying what is wrong with it.
std::optional<int> ReadBaud(std::string_view field, std::string& why) {
    const std::optional<int> baud = WholeNumber(field);
    if (!baud || *baud <= 0) {
        why = "the baud \"" + std::string(field) + "\" is not a positive whole number";
        return std::nullopt;
    }
    if (!SpeedCode(*baud)) {
        why = "the serial driver offers no speed of " + std::to_string(*baud) + " baud";
        return std::nullopt;
    }
    return baud;
}

std::optional<Parity> ReadParity(std::string_view field, std::string& why) {
    const char letter = field.size() == 1 ? field[0] : '\0';
    switch (letter) {
        case 'N':
        case 'n':
            return Parity::None;
        case 'E':
        case 'e':
            return Parity::Even;
        case 'O':
        case 'o':
            return Parity::Odd;
#ifdef ARES_MARK_AND_SPACE_PARITY
        case 'M':
        case 'm':
            return Parity::Mark;
        case 'S':
        case 's':
            return Parity::Space;
#else
        case 'M':
        case 'm':
        case 'S':
        case 's':
            why = "mark and space parity are not offered by this system's serial driver";
            return std::nullopt;
#endif
        default:
            why = "the parity \"" + std::string(field) + "\" is not one of N, E, O, M, S";
            return std::nullopt;
    }
}

// A whole number among the ones allowed, named `what` in the refusal ("data bits").
std::optional<int> ReadOneOf(std::string_view field, std::initializer_list<int> allowed,
                             const char* what, const char* allowedText, std::string& why) {
    const std::optional<int> value = WholeNumber(field);
    if (!value || std::find(allowed.begin(), allowed.end(), *value) == allowed.end()) {
        why = std::string("the ") + what + " \"" + std::string(field) + "\" are not " + allowedText;
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string LineSettings::Text() const {
    return std::to_string(baud) + ',' + ParityLetter(parity) + ',' + std::to_string(dataBits) +
           ',' + std::to_string(stopBits);
}

const LineSettings& ParsedLineSettings::Value() const {
    if (!settings) throw std::runtime_error(refusal);
    return *settings;
}

ParsedLineSettings ParseLineSettings(std::string_view text) {
    std::string why;
    const std::vector<std::string_view> fields = CommaFields(text);
    std::optional<int> baud;
    std::optional<Parity> parity;
    std::optional<int> dataBits;
    std::optional<int> stopBits;
    if (fields.size() != 4) {
        why = "expected four fields \"baud,parity,data bits,stop bits\" such as \"9600,N,8,1\"";
    } else if ((baud = ReadBaud(fields[0], why)) && (parity = ReadParity(fields[1], why)) &&
               (dataBits = ReadOneOf(fields[2], {5, 6, 7, 8}, "data bits", "5, 6, 7 or 8", why)) &&
               (stopBits = ReadOneOf(fields[3], {1, 2}, "stop bits", "1 or 2", why))) {
        return {LineSettings{*baud, *parity, *dataBits, *stopBits}, {}};
    }
    return {std::nullopt, "Serial settings \"" + std::string(text) + "\" cannot be used: " + why};
}

#ifndef _WIN32
void ApplySerialSettings(int fd, const LineSettings& settings, std::string_view what) {
    const auto fail = [&](const std::string& why) {
        throw std::runtime_error(std::string(what) + ": cannot set \"" + settings.Text() +
                                 "\": " + why);
    };
    const std::optional<speed_t> speed = SpeedCode(settings.baud);
    if (!speed) fail("no such speed");

    termios before{};
    if (::tcgetattr(fd, &before) != 0) fail(std::strerror(errno));
    termios mode = before;
    ::cfmakeraw(&mode);
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | PARMRK | ISTRIP);
    mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | ParityMask());
#ifdef CRTSCTS
    mode.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
#endif
    mode.c_cflag |=
        CLOCAL | CREAD | CharacterSize(settings.dataBits) | ParityFlags(settings.parity);
    if (settings.stopBits == 2) mode.c_cflag |= CSTOPB;
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 0;
    if (::cfsetispeed(&mode, *speed) != 0 || ::cfsetospeed(&mode, *speed) != 0) {
        fail(std::strerror(errno));
    }
    if (::tcsetattr(fd, TCSANOW, &mode) != 0) fail(std::strerror(errno));

    // tcsetattr succeeds when any one change was made, so read back what the driver kept;
    // what it refused is reported and the device's earlier mode put back. (A
    // pseudo-terminal, for one, always keeps 8 data bits without parity.)
    termios kept{};
    if (::tcgetattr(fd, &kept) != 0) fail(std::strerror(errno));
    std::string refused;
    const tcflag_t lineBits = CSIZE | CSTOPB | ParityMask();
    if (::cfgetispeed(&kept) != *speed || ::cfgetospeed(&kept) != *speed) {
        refused = "the device does not run at " + std::to_string(settings.baud) + " baud";
    } else if ((kept.c_cflag & lineBits) != (mode.c_cflag & lineBits)) {
        refused = "the device does not accept this parity, data bits or stop bits";
    }
    if (!refused.empty()) {
        ::tcsetattr(fd, TCSANOW, &before);
        fail(refused);
    }
}

#endif

}  // namespace ares
