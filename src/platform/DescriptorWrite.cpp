#include "platform/DescriptorWrite.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace ares {

size_t WriteWhatFits(int fd, std::string_view bytes, std::string_view what) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote >= 0) return static_cast<size_t>(wrote);
    const int error = errno;
    if (error == EINTR || error == EAGAIN || error == EWOULDBLOCK) return 0;
    throw std::runtime_error(std::string(what) + ": cannot write: " + std::strerror(error));
}

void WaitForRoom(int fd, int milliseconds) {
    pollfd room{fd, POLLOUT, 0};
    ::poll(&room, 1, milliseconds);
}

}  // namespace ares
