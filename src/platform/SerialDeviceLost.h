#pragma once

#include <stdexcept>

namespace ares {

// The device under an open serial port has gone away: its USB adapter was pulled, or the
// program at the other end of a pseudo-terminal closed it. The port is closed when this is
// thrown; opening the same port again works once the device is back. Every other failure of
// a serial control is a plain std::runtime_error.
class SerialDeviceLost : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace ares
