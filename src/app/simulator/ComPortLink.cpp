#include "app/simulator/ComPortLink.h"

#include <stdexcept>
#include <string>

#include "platform/ComPortName.h"

namespace fs = std::filesystem;

namespace ares::simulator {

ComPortLink::ComPortLink(const DriveMap& drives, int port, const fs::path& device)
    : m_device(device) {
    RequireComPortNumber(port);
    m_link = drives.DosDevices() / ("com" + std::to_string(port));
    std::error_code error;
    const fs::file_status link = fs::symlink_status(m_link, error);
    if (fs::exists(link)) {
        const bool dangling = fs::is_symlink(link) && !fs::exists(m_link, error);
        if (!dangling) {
            std::string what = m_link.string();
            if (fs::is_symlink(link)) what += " -> " + fs::read_symlink(m_link, error).string();
            throw std::runtime_error(ComPortName(port) + " is already set up as " + what +
                                     "; choose another port or remove the link");
        }
        fs::remove(m_link, error);
    }
    fs::create_symlink(m_device, m_link, error);
    if (error) {
        throw std::runtime_error("Cannot make COM" + std::to_string(port) + " (" + m_link.string() +
                                 " -> " + m_device.string() + "): " + error.message());
    }
}

ComPortLink::~ComPortLink() {
    std::error_code error;
    if (fs::read_symlink(m_link, error) == m_device && !error) fs::remove(m_link, error);
}

}  // namespace ares::simulator
