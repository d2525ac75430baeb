#include "platform/TerminalDevice.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>

namespace ares {

std::string OpenFailureReason(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return "the device does not exist";
        case EACCES:
        case EPERM:
            return "permission denied; the user may need to be a member of the \"dialout\" "
                   "group (then log in again)";
        case EBUSY:
            return "the port is in use by another program";
        case ENXIO:
        case ENODEV:
            return "no device answers there (" + std::string(std::strerror(error)) + ")";
        case EIO:
            return "the device does not respond (" + std::string(std::strerror(error)) +
                   "); a pseudo-terminal answers this way when its other end is closed";
        default:
            return std::strerror(error);
    }
}

bool IsPseudoTerminal(int fd) {
    struct stat device {};
    if (::fstat(fd, &device) != 0 || !S_ISCHR(device.st_mode)) return false;
    const unsigned int kind = major(device.st_rdev);
    return (kind >= 136 && kind <= 143) || kind == 3;
}

LineSettings DeviceSettings(int fd, const LineSettings& settings) {
    if (!IsPseudoTerminal(fd)) return settings;
    LineSettings bytes = settings;
    bytes.dataBits = 8;
    bytes.parity = Parity::None;
    return bytes;
}

bool HungUp(int fd) {
    pollfd state{fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&state, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (state.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool IsDeviceGone(int error) {
    return error == EIO || error == ENXIO || error == ENODEV;
}

}  // namespace ares
