#pragma once

// What a line carries, read in a test until enough has come or the time is up: the one loop
// of the pseudo-terminal tests, whichever end of the line they read.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace ares {
class TermiosSerialPort;
}

namespace ares::testing {

// Reads what has come since it last read; empty when nothing has.
using ReadSome = std::function<std::string()>;

// Reads with readSome until `enough` holds for all that has come, or `patience` is up, with a
// nap of a few milliseconds after each empty read. All that came.
std::string ReadUntil(const ReadSome& readSome,
                      const std::function<bool(const std::string&)>& enough,
                      std::chrono::milliseconds patience);

// Reads until `size` bytes have come or `patience` is up.
std::string ReadBytes(const ReadSome& readSome, size_t size, std::chrono::milliseconds patience);

// What has come on a serial port, read as the capture's poll reads it.
ReadSome FromPort(TermiosSerialPort& port);

// What has come on a descriptor, such as an end of a pseudo-terminal; never waits.
ReadSome FromDescriptor(int fd);

}  // namespace ares::testing
