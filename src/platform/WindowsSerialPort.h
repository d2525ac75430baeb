#pragma once

#include <cstdint>
#include <string>

#include "platform/DriveMap.h"
#include "platform/LineSettings.h"
#include "platform/SerialControl.h"

namespace ares {

// The serial control on the Win32 communications API: COM port n is \\.\COMn, opened for
// this control alone (Windows refuses a second open of a COM port). Reads never wait: the
// timeouts make ReadFile return what the driver holds at once; the bytes waiting are counted
// by reading them ahead. Settings, the mask for fewer than 8 data bits, reopening and a lost device
// behave as TermiosSerialPort describes.
class WindowsSerialPort final : public SerialControl {
public:
    explicit WindowsSerialPort(const DriveMap& drives);
    ~WindowsSerialPort() override;
    WindowsSerialPort(const WindowsSerialPort&) = delete;
    WindowsSerialPort& operator=(const WindowsSerialPort&) = delete;

    void SetPortNumber(int16_t port) override;
    int16_t PortNumber() const override { return m_port; }
    void SetLineSettings(const LineSettings& settings) override;
    const LineSettings& Settings() const { return m_settings; }
    void Open() override;
    void Close() override;
    bool IsOpen() const override { return m_handle != nullptr; }
    int BytesWaiting() override;
    std::string ReadAll() override;

private:
    std::string DescribePort(int16_t port) const;
    void* OpenDevice(int16_t port) const;
    void CloseDevice();
    [[noreturn]] void Lost(uint32_t error);
    // Moves what the driver holds into m_pending.
    void ReadAhead();

    int16_t m_port = 1;
    LineSettings m_settings;
    void* m_handle = nullptr;
    int16_t m_openPort = 0;
    std::string m_pending;  // read from the driver, not yet handed out
    // The error that told the device was gone while m_pending still held its bytes; 0 when
    // none.
    uint32_t m_lostError = 0;
};

}  // namespace ares
