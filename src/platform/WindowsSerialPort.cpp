#include "platform/WindowsSerialPort.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "platform/ComPortName.h"
#include "platform/SerialDeviceLost.h"
#include "platform/SerialReadLimit.h"
#include "platform/WindowsCommDevice.h"
#include "platform/WindowsErrorText.h"

namespace ares {
namespace {

std::wstring DevicePath(int port) {
    return L"\\\\.\\COM" + std::to_wstring(port);
}

}  // namespace

WindowsSerialPort::WindowsSerialPort(const DriveMap&) {}

WindowsSerialPort::~WindowsSerialPort() {
    CloseDevice();
}

void WindowsSerialPort::SetPortNumber(int16_t port) {
    RequireComPortNumber(port);
    m_port = port;
}

void WindowsSerialPort::SetLineSettings(const LineSettings& settings) {
    if (m_handle != nullptr) ApplyCommSettings(m_handle, settings, DescribePort(m_openPort));
    m_settings = settings;
}

void WindowsSerialPort::Open() {
    if (m_handle != nullptr && m_openPort == m_port) return;
    void* device = OpenDevice(m_port);
    CloseDevice();
    m_handle = device;
    m_openPort = m_port;
}

void WindowsSerialPort::Close() {
    CloseDevice();
}

// The bytes waiting are read ahead into this control's own buffer: ReadFile returns at once
// with what the driver holds (see ApplyCommSettings), and it answers the same on every serial
// driver, where ClearCommError's count is not offered by all of them (Wine's on a pseudo-terminal).
int WindowsSerialPort::BytesWaiting() {
    if (m_handle == nullptr) return 0;
    ReadAhead();
    return static_cast<int>(std::min<size_t>(m_pending.size(), INT32_MAX));
}

std::string WindowsSerialPort::ReadAll() {
    if (m_handle == nullptr) {
        throw std::runtime_error(DescribePort(m_port) + ": cannot read, the port is not open");
    }
    ReadAhead();
    std::string bytes = std::move(m_pending);
    m_pending.clear();
    // As on the other systems: with fewer data bits the bits above them are cleared.
    if (m_settings.dataBits < 8) {
        const auto mask = static_cast<char>((1 << m_settings.dataBits) - 1);
        for (char& b : bytes) b &= mask;
    }
    return bytes;
}

void WindowsSerialPort::ReadAhead() {
    if (m_lostError != 0) {
        // The device went while bytes it had delivered were still held here: they go out
        // first, and the loss is reported once they have.
        if (m_pending.empty()) Lost(m_lostError);
        return;
    }
    char buffer[4096];
    while (m_pending.size() < kMostBytesPerRead) {
        const DWORD want =
            static_cast<DWORD>(std::min(sizeof buffer, kMostBytesPerRead - m_pending.size()));
        DWORD got = 0;
        if (!::ReadFile(m_handle, buffer, want, &got, nullptr)) {
            const DWORD error = ::GetLastError();
            if (IsCommDeviceGone(error)) {
                if (!m_pending.empty()) {
                    m_lostError = error;
                    break;
                }
                Lost(error);
            }
            throw std::runtime_error(DescribePort(m_openPort) +
                                     ": cannot read: " + WindowsErrorText(error));
        }
        if (got == 0) break;
        m_pending.append(buffer, got);
    }
}

std::string WindowsSerialPort::DescribePort(int16_t port) const {
    return ComPortName(port);
}

void* WindowsSerialPort::OpenDevice(int16_t port) const {
    if (port < 1) {
        throw std::runtime_error("Cannot open " + ComPortName(port) +
                                 ": COM ports are numbered from 1");
    }
    const std::string what = "Cannot open " + DescribePort(port);
    // Named, so that no temporary is freed between the call and GetLastError.
    const std::wstring device = DevicePath(port);
    HANDLE handle = ::CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw std::runtime_error(what + ": " + CommOpenFailureReason(::GetLastError()));
    }
    try {
        ApplyCommSettings(handle, m_settings, what);
    } catch (...) {
        ::CloseHandle(handle);
        throw;
    }
    // No purge: a new handle has no read or write of its own to abort, and Wine takes an abort
    // of reads as discarding what waits in the line, bytes the console sent that the Linux
    // build keeps.
    return handle;
}

void WindowsSerialPort::CloseDevice() {
    if (m_handle == nullptr) return;
    ::CloseHandle(m_handle);
    m_handle = nullptr;
    m_openPort = 0;
    m_pending.clear();
    m_lostError = 0;
}

void WindowsSerialPort::Lost(uint32_t error) {
    const std::string name = DescribePort(m_openPort);
    CloseDevice();
    throw SerialDeviceLost(name + ": the serial device was lost (" + WindowsErrorText(error) +
                           "): it was unplugged or the program at its other end closed it; "
                           "the port is now closed");
}

}  // namespace ares
