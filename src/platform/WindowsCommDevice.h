#pragma once

#include <cstdint>
#include <string>

#include "platform/LineSettings.h"

namespace ares {

// What the serial controls on Windows share about the COM devices they open.

// The operator's reason for a CreateFile of a COM port that failed with this error code.
std::string CommOpenFailureReason(uint32_t error);

// What a failing call on an open port says when the device itself has gone (a USB adapter
// unplugged).
bool IsCommDeviceGone(uint32_t error);

// Raw bytes, no flow control, no character replaced or dropped, DTR and RTS raised as a
// console's cable expects; reads return at once with what is there. handle is a HANDLE;
// throws std::runtime_error starting with "what" when the driver refuses.
void ApplyCommSettings(void* handle, const LineSettings& settings, const std::string& what);

}  // namespace ares
