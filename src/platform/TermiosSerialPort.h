#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/DriveMap.h"
#include "platform/LineSettings.h"
#include "platform/SerialControl.h"
#include "platform/UniqueFd.h"

namespace ares {

// The serial control over the host's terminal interface. COM port n is the device
// DriveMap::ComPortDevice(n). Opening takes the device for this control alone: other opens
// of it fail with "in use" until it is closed again. A device that another program already
// has open is refused as "in use" too, naming the program (DeviceHolders).
//
// Defaults: port 1, "9600,N,8,1". With fewer than 8 data bits the bits above
// them are cleared in every byte read. A pseudo-terminal (a simulated console) carries whole
// bytes: its character size and parity stay 8 and none, and the parity bit arrives as the
// eighth bit, which the control clears.
//
// Opening while open reopens on the current port number: when it is the port already open,
// the device stays open with everything waiting in it (the current settings are already in
// force, since settings given while open take effect at once); when the number has changed,
// the new device is opened first and the old one released only once that succeeded. A port
// number given while open takes effect at the next open.
//
// A device that goes away while open (its adapter unplugged, the other end of a
// pseudo-terminal closed) makes BytesWaiting or ReadAll throw SerialDeviceLost, once the bytes
// it had delivered are read; the port is closed at that point, so later polls find it closed
// instead of failing again and again, and Open may be tried again.
class TermiosSerialPort final : public SerialControl {
public:
    explicit TermiosSerialPort(const DriveMap& drives);

    void SetPortNumber(int16_t port) override;
    int16_t PortNumber() const override { return m_port; }
    void SetLineSettings(const LineSettings& settings) override;
    const LineSettings& Settings() const { return m_settings; }
    void Open() override;
    void Close() override;
    bool IsOpen() const override { return m_fd.Valid(); }
    int BytesWaiting() override;
    std::string ReadAll() override;

private:
    // "COM3 (<link> -> <device>)", for error texts.
    std::string DescribePort(int16_t port) const;
    UniqueFd OpenDevice(int16_t port) const;
    void CloseDevice();
    // Closes the port and throws SerialDeviceLost for errno value error.
    [[noreturn]] void Lost(int error);

    DriveMap m_drives;
    int16_t m_port = 1;
    LineSettings m_settings;
    UniqueFd m_fd;
    int16_t m_openPort = 0;  // the port number m_fd was opened for
};

}  // namespace ares
