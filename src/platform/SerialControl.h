#pragma once

#include <cstdint>
#include <string>

#include "platform/LineSettings.h"

namespace ares {

// The serial port the console is on, as the capture session uses it: choose the port and the
// line settings, open, ask how many bytes wait, read them all, close. Failures throw
// std::runtime_error whose text names the device and the reason; a device that has gone away
// while open throws SerialDeviceLost from BytesWaiting or ReadAll, once every byte it had
// delivered has been read.
class SerialControl {
public:
    virtual ~SerialControl() = default;

    // The COM port number the next Open uses.
    virtual void SetPortNumber(int16_t port) = 0;
    virtual int16_t PortNumber() const = 0;
    // In force at once when open. Throws for what the port cannot honour.
    virtual void SetLineSettings(const LineSettings& settings) = 0;
    // Opens the port on PortNumber (reopening it when the number has changed).
    virtual void Open() = 0;
    // Closes the port; closing a closed port does nothing.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Bytes waiting in the driver's input queue; 0 while the port is closed.
    virtual int BytesWaiting() = 0;
    // Every waiting byte, removed from the queue. Bytes are bytes: NUL, EOT and 0x80-0xFF
    // pass unchanged at 8 data bits; with fewer data bits the bits above them are cleared.
    virtual std::string ReadAll() = 0;
};

}  // namespace ares
