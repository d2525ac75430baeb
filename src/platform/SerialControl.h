#pragma once

#include <cstdint>
#include <string>

namespace ares {

// The program's serial control: the members the capture window sets and the poll reads.
// Set CommPort, Settings and InputLen before opening. Failures throw std::runtime_error
// whose text names the device and the reason.
class SerialControl {
public:
    virtual ~SerialControl() = default;

    virtual void SetCommPort(int16_t port) = 0;
    virtual int16_t CommPort() const = 0;
    // "9600,N,8,1": baud, parity (N, E, O, M, S), data bits, stop bits. Throws for what the
    // port cannot honour.
    virtual void SetSettings(const std::string& settings) = 0;
    // 0 = every read returns all bytes waiting.
    virtual void SetInputLen(int16_t length) = 0;
    // true opens the port on CommPort, false closes it (closing a closed port does nothing).
    virtual void SetPortOpen(bool open) = 0;
    virtual bool PortOpen() const = 0;
    // Bytes waiting in the driver's input queue; 0 while the port is closed.
    virtual int InBufferCount() = 0;
    // The waiting bytes (up to InputLen, all when 0), removed from the queue. Bytes are
    // bytes: NUL, EOT and 0x80-0xFF pass unchanged at 8 data bits; with fewer data bits the
    // bits above them are cleared.
    virtual std::string Input() = 0;
};

}  // namespace ares
