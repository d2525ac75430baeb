#include "support/LineReading.h"

#include <poll.h>
#include <unistd.h>

#include <thread>

#include "platform/TermiosSerialPort.h"

namespace ares::testing {

std::string ReadUntil(const ReadSome& readSome,
                      const std::function<bool(const std::string&)>& enough,
                      std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::string received;
    while (!enough(received) && std::chrono::steady_clock::now() < deadline) {
        const std::string more = readSome();
        if (more.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        received += more;
    }
    return received;
}

std::string ReadBytes(const ReadSome& readSome, size_t size, std::chrono::milliseconds patience) {
    return ReadUntil(
        readSome, [size](const std::string& received) { return received.size() >= size; },
        patience);
}

ReadSome FromPort(TermiosSerialPort& port) {
    return [&port] { return port.BytesWaiting() > 0 ? port.ReadAll() : std::string(); };
}

ReadSome FromDescriptor(int fd) {
    return [fd] {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 0) <= 0 || (readable.revents & POLLIN) == 0) return std::string();
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
    };
}

}  // namespace ares::testing
