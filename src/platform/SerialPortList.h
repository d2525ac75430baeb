#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ares {

class DriveMap;

// One serial port of this machine.
struct SerialPortInfo {
    // Its COM port number, the one the capture session opens it by; 0 when it has none (a USB
    // adapter that no dosdevices/comN link names).
    int comPort = 0;
    // What opens it: "/dev/ttyUSB0", "<prefix>/dosdevices/com3", "\\.\COM3".
    std::filesystem::path device;
    // Where a link leads, or what the system names the device ("/dev/pts/4",
    // "\Device\Serial0"); empty when nothing more is known.
    std::string target;

    // "COM3", or the device when it has no COM number.
    std::string Name() const;
    // "COM3 (/dev/pts/4)" for the operator: the name and what stands behind it.
    std::string Describe() const;

    bool operator==(const SerialPortInfo&) const = default;
};

// Where a POSIX host keeps its terminal devices; the tests lay out their own.
struct SerialDevicePlaces {
    std::filesystem::path devices = "/dev";
    // The kernel's description of each terminal (its "type" says whether a UART is there).
    std::filesystem::path ttyClass = "/sys/class/tty";
};

// The serial ports of this machine, COM ports by number first, then the others by name.
// POSIX: every dosdevices/comN entry (a link left dangling too: its device is missing), the
// ttyS devices that have a UART behind them (ttyS n is COM n+1 unless a comN link names
// another device), and the ttyUSB and ttyACM devices; a device that two names reach is listed
// once, by its lowest COM number. Windows: the COM ports the system lists (its DOS device
// names and the SERIALCOMM key of the registry).
std::vector<SerialPortInfo> ListSerialPorts(const DriveMap& drives);
#ifndef _WIN32
std::vector<SerialPortInfo> ListSerialPorts(const DriveMap& drives,
                                            const SerialDevicePlaces& places);
#endif

// The first COM number that leads nowhere yet (no dosdevices/comN link, no ttyS device
// behind it), for a device that has none (a USB adapter); 0 when every number is taken, and
// on Windows, where every serial port has its number.
int NextFreeComPort(const DriveMap& drives);

// Makes the device COM port `port`: the link dosdevices/comN to it. Throws std::runtime_error,
// saying why, when the link cannot be made (something stands there already; on Windows).
void LinkComPort(const DriveMap& drives, int port, const std::filesystem::path& device);

}  // namespace ares
