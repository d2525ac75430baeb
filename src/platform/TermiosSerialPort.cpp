#include "platform/TermiosSerialPort.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/ComPortName.h"
#include "platform/DeviceHolders.h"
#include "platform/SerialDeviceLost.h"
#include "platform/SerialReadLimit.h"
#include "platform/TerminalDevice.h"

namespace fs = std::filesystem;

namespace ares {

TermiosSerialPort::TermiosSerialPort(const DriveMap& drives) : m_drives(drives) {}

void TermiosSerialPort::SetPortNumber(int16_t port) {
    RequireComPortNumber(port);
    m_port = port;
}

void TermiosSerialPort::SetLineSettings(const LineSettings& settings) {
    if (m_fd.Valid()) {
        ApplySerialSettings(m_fd.Get(), DeviceSettings(m_fd.Get(), settings),
                            DescribePort(m_openPort));
    }
    m_settings = settings;
}

void TermiosSerialPort::Open() {
    if (m_fd.Valid() && m_openPort == m_port) return;
    UniqueFd device = OpenDevice(m_port);
    CloseDevice();
    m_fd = std::move(device);
    m_openPort = m_port;
}

void TermiosSerialPort::Close() {
    CloseDevice();
}

int TermiosSerialPort::BytesWaiting() {
    if (!m_fd.Valid()) return 0;

    // What a hung-up device may still have queued is handed out before the loss is reported.
    const bool hungUp = HungUp(m_fd.Get());

    int waiting = 0;
    if (::ioctl(m_fd.Get(), FIONREAD, &waiting) != 0) {
        const int error = errno;
        if (hungUp || IsDeviceGone(error)) Lost(error);
        throw std::runtime_error(DescribePort(m_openPort) +
                                 ": cannot count the bytes waiting: " + std::strerror(error));
    }
    if (hungUp && waiting == 0) Lost(EIO);
    return waiting;
}

std::string TermiosSerialPort::ReadAll() {
    if (!m_fd.Valid()) {
        throw std::runtime_error(DescribePort(m_port) + ": cannot read, the port is not open");
    }
    const size_t limit = kMostBytesPerRead;
    std::string bytes;
    char buffer[4096];
    while (bytes.size() < limit) {
        const size_t want = std::min(sizeof buffer, limit - bytes.size());
        const ssize_t got = ::read(m_fd.Get(), buffer, want);
        if (got > 0) {
            bytes.append(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got == 0) {
            // Nothing more waiting (reads never wait: VMIN 0, VTIME 0) - or a hung-up
            // device, which also reads as 0 bytes and must not pass for a quiet line.
            if (bytes.empty() && HungUp(m_fd.Get())) Lost(EIO);
            break;
        }
        const int error = errno;
        if (error == EINTR) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) break;
        if (IsDeviceGone(error)) {
            // The bytes this read already took are handed out; the next call finds the device
            // gone again and reports it.
            if (!bytes.empty()) break;
            Lost(error);
        }
        throw std::runtime_error(DescribePort(m_openPort) +
                                 ": cannot read: " + std::strerror(error));
    }
    // With fewer data bits the bits above them are the parity bit or line noise. A UART
    // leaves them clear, a pseudo-terminal or a USB adapter in 8-bit mode does not.
    if (m_settings.dataBits < 8) {
        const auto mask = static_cast<char>((1 << m_settings.dataBits) - 1);
        for (char& b : bytes) b &= mask;
    }
    return bytes;
}

std::string TermiosSerialPort::DescribePort(int16_t port) const {
    const std::optional<fs::path> device = m_drives.ComPortDevice(port);
    if (!device) return ComPortName(port);
    std::string text = ComPortName(port) + " (" + device->string();
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(*device, error))) {
        const fs::path target = fs::read_symlink(*device, error);
        if (!error) text += " -> " + target.string();
    }
    return text + ")";
}

UniqueFd TermiosSerialPort::OpenDevice(int16_t port) const {
    const std::optional<fs::path> device = m_drives.ComPortDevice(port);
    if (!device) {
        throw std::runtime_error("Cannot open " + ComPortName(port) +
                                 ": COM ports are numbered from 1");
    }
    const std::string what = "Cannot open " + DescribePort(port);
    // Another program reading the port would take the console's bytes from the capture, and
    // it may lock nothing (nor would TIOCEXCL keep a root capture out).
    const std::vector<DeviceHolder> holders = OtherHoldersOf(*device);
    if (!holders.empty()) {
        throw std::runtime_error(what + ": " + OpenFailureReason(EBUSY) + " (" +
                                 DescribeHolders(holders) + ")");
    }

    UniqueFd fd(::open(device->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) throw std::runtime_error(what + ": " + OpenFailureReason(errno));

    termios probe{};
    if (::tcgetattr(fd.Get(), &probe) != 0) {
        throw std::runtime_error(what + ": it is not a serial device (" + std::strerror(errno) +
                                 ")");
    }
    // The lock keeps a second program (or a second control in this one) off the port;
    // TIOCEXCL below does the same for opens that do not ask for the lock.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        throw std::runtime_error(
            what + ": " +
            (error == EWOULDBLOCK ? OpenFailureReason(EBUSY) : std::string(std::strerror(error))));
    }
    ApplySerialSettings(fd.Get(), DeviceSettings(fd.Get(), m_settings), what);
    ::ioctl(fd.Get(), TIOCEXCL);
    return fd;
}

void TermiosSerialPort::CloseDevice() {
    if (!m_fd.Valid()) return;
    // The exclusive flag belongs to the device, not to this descriptor: clear it, or the
    // device stays barred while anything else still holds it open.
    ::ioctl(m_fd.Get(), TIOCNXCL);
    m_fd.Reset();
    m_openPort = 0;
}

void TermiosSerialPort::Lost(int error) {
    const std::string name = DescribePort(m_openPort);
    CloseDevice();
    throw SerialDeviceLost(name + ": the serial device was lost (" + std::strerror(error) +
                           "): it was unplugged or the program at its other end closed it; "
                           "the port is now closed");
}

}  // namespace ares
