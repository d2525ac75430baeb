#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/LineSettings.h"
#include "platform/SerialPortList.h"

namespace ares {

// A serial port opened to listen to what arrives on it. Nothing is ever written to it: the
// device is opened for reading only. Closing it (destroying the object) puts back the line
// settings it had before.
class ListenedPort {
public:
    virtual ~ListenedPort() = default;

    // Sets the line settings and drops what waits, which came at the earlier ones. Throws
    // std::runtime_error, saying why, when the device refuses them.
    virtual void Listen(const LineSettings& settings) = 0;

    // Every byte waiting, never waiting for more. With fewer than 8 data bits the eighth bit
    // is left as the device delivers it (a pseudo-terminal carries the parity bit there).
    // Throws std::runtime_error when the device has gone away.
    virtual std::string Read() = 0;
};

// A port that cannot be listened to; the text is the system's reason ("the port is in use by
// another program (process 4711, minicom)", "permission denied ...").
class PortUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Opens the ports of this machine for listening.
class PortListener {
public:
    virtual ~PortListener() = default;
    // Throws PortUnavailable when the port is missing, busy (another program has it open, or
    // holds its lock) or refused to this user. A port that another program holds is not
    // touched: its settings stay and none of its bytes are taken.
    virtual std::unique_ptr<ListenedPort> Open(const SerialPortInfo& port) = 0;
};

}  // namespace ares
