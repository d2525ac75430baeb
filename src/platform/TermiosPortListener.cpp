#include "platform/TermiosPortListener.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/DeviceHolders.h"
#include "platform/SerialReadLimit.h"
#include "platform/TerminalDevice.h"
#include "platform/UniqueFd.h"

namespace ares {
namespace {

class TermiosListenedPort final : public ListenedPort {
public:
    TermiosListenedPort(UniqueFd fd, const termios& before, std::string name)
        : m_fd(std::move(fd)), m_before(before), m_name(std::move(name)) {}

    ~TermiosListenedPort() override {
        // The settings it had before, for whoever opens it next.
        ::tcsetattr(m_fd.Get(), TCSANOW, &m_before);
    }

    void Listen(const LineSettings& settings) override {
        ApplySerialSettings(m_fd.Get(), DeviceSettings(m_fd.Get(), settings), m_name);
        ::tcflush(m_fd.Get(), TCIFLUSH);
    }

    std::string Read() override {
        std::string bytes;
        char buffer[4096];
        while (bytes.size() < kMostBytesPerRead) {
            const ssize_t got = ::read(m_fd.Get(), buffer, sizeof buffer);
            if (got > 0) {
                bytes.append(buffer, static_cast<size_t>(got));
                continue;
            }
            if (got == 0) {
                // A hung-up device reads as 0 bytes too; it must not pass for a quiet line.
                if (bytes.empty() && HungUp(m_fd.Get())) Lost(EIO);
                break;
            }
            const int error = errno;
            if (error == EINTR) continue;
            if (error == EAGAIN || error == EWOULDBLOCK) break;
            Lost(error);
        }
        return bytes;
    }

private:
    [[noreturn]] void Lost(int error) const {
        throw std::runtime_error(m_name + ": the device went away while it was listened to (" +
                                 std::strerror(error) + ")");
    }

    UniqueFd m_fd;
    termios m_before;
    std::string m_name;
};

}  // namespace

std::unique_ptr<ListenedPort> TermiosPortListener::Open(const SerialPortInfo& port) {
    const std::string name = port.Describe();
    const auto refuse = [](const std::string& why) { throw PortUnavailable(why); };

    struct stat device {};
    if (::stat(port.device.c_str(), &device) != 0) refuse(OpenFailureReason(errno));
    if (!S_ISCHR(device.st_mode)) refuse("it is not a serial device");
    // Looked for before the open: a port that another program reads is not even opened.
    const std::vector<DeviceHolder> holders = OtherHoldersOf(port.device);
    if (!holders.empty()) {
        refuse(OpenFailureReason(EBUSY) + " (" + DescribeHolders(holders) + ")");
    }

    // Read-only: nothing can be written to a port that is only listened to.
    UniqueFd fd(::open(port.device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) refuse(OpenFailureReason(errno));
    termios before{};
    if (::tcgetattr(fd.Get(), &before) != 0) {
        refuse("it is not a serial device (" + std::string(std::strerror(errno)) + ")");
    }
    // The lock that the serial control of a capture takes, here or in another program.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        refuse(error == EWOULDBLOCK ? OpenFailureReason(EBUSY) : std::strerror(error));
    }
    return std::make_unique<TermiosListenedPort>(std::move(fd), before, name);
}

}  // namespace ares
