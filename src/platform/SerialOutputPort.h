#pragma once

#include <filesystem>
#include <string>

#include "platform/LineSettings.h"
#include "platform/UniqueFd.h"

namespace ares {

// The sending end of a serial line: a serial device opened for writing only and without
// waiting, held for this program alone, set to the line settings given. The console
// simulator plays a meet onto it.
class SerialOutputPort {
public:
    // Throws std::runtime_error starting with "Cannot open NAME: " when the device cannot be
    // opened, is no serial device, is in use by another program or does not take the settings.
    SerialOutputPort(const std::filesystem::path& device, const LineSettings& settings,
                     const std::string& name);

    int Fd() const { return m_fd.Get(); }

    // Waits until everything written has left on the line, so that closing the port loses
    // nothing.
    void Drain() const;

private:
    UniqueFd m_fd;
};

}  // namespace ares
