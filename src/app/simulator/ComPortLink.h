#pragma once

#include <filesystem>

#include "platform/DriveMap.h"

namespace ares::simulator {

// Makes a device COM port n of a drive map for as long as the object lives: the link
// dosdevices/comN -> device. A link left dangling by an earlier run is replaced; a COM port
// already set up for a device that exists is not taken over (std::runtime_error). At the
// end the link is removed if it still points to this device.
class ComPortLink {
public:
    ComPortLink(const DriveMap& drives, int port, const std::filesystem::path& device);
    ~ComPortLink();
    ComPortLink(const ComPortLink&) = delete;
    ComPortLink& operator=(const ComPortLink&) = delete;

    const std::filesystem::path& Path() const { return m_link; }

private:
    std::filesystem::path m_link;
    std::filesystem::path m_device;
};

}  // namespace ares::simulator
