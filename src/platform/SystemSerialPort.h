#pragma once

// The serial control of the system the program is built for.
#ifdef _WIN32
#include "platform/WindowsSerialPort.h"
namespace ares {
using SystemSerialPort = WindowsSerialPort;
}
#else
#include "platform/TermiosSerialPort.h"
namespace ares {
using SystemSerialPort = TermiosSerialPort;
}
#endif
