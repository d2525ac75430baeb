#pragma once

#include <stdexcept>
#include <string>

namespace ares {

// "COM3": a COM port as the operator knows it.
inline std::string ComPortName(int port) {
    return "COM" + std::to_string(port);
}

// COM ports are numbered from 1; throws std::runtime_error, naming the port, for any other
// number.
inline void RequireComPortNumber(int port) {
    if (port < 1) {
        throw std::runtime_error(ComPortName(port) +
                                 " is not a serial port: COM ports are numbered from 1");
    }
}

}  // namespace ares
