#include "platform/SerialOutputPort.h"

#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ares {

SerialOutputPort::SerialOutputPort(const std::filesystem::path& device,
                                   const LineSettings& settings, const std::string& name)
    : m_fd(::open(device.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
    if (!m_fd.Valid()) {
        throw std::runtime_error("Cannot open " + name + ": " + std::strerror(errno));
    }
    termios probe{};
    if (::tcgetattr(m_fd.Get(), &probe) != 0) {
        throw std::runtime_error("Cannot open " + name + ": it is not a serial device");
    }
    if (::flock(m_fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        throw std::runtime_error("Cannot open " + name + ": the port is in use by another program");
    }
    ApplySerialSettings(m_fd.Get(), settings, "Cannot open " + name);
}

void SerialOutputPort::Drain() const {
    ::tcdrain(m_fd.Get());
}

}  // namespace ares
