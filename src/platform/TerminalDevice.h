#pragma once

#include <string>

#include "platform/LineSettings.h"

namespace ares {

// What the serial controls on a POSIX host share about the terminal devices they open.

// The operator's reason for an open of a serial device that failed with this errno value.
std::string OpenFailureReason(int error);

// True for the slave end of a pseudo-terminal (Unix 98 ptys, and the legacy BSD ones).
bool IsPseudoTerminal(int fd);

// What the device behind fd is set to for these line settings. A pseudo-terminal carries whole
// bytes and refuses other character sizes and parity: there the parity bit travels as the
// eighth bit of each byte, and the reader deals with it itself.
LineSettings DeviceSettings(int fd, const LineSettings& settings);

// True when the terminal's line has gone (a pseudo-terminal whose master is closed, an
// unplugged adapter): poll reports POLLHUP or POLLERR.
bool HungUp(int fd);

// The errno values of a read or ioctl on a device that has gone away.
bool IsDeviceGone(int error);

}  // namespace ares
