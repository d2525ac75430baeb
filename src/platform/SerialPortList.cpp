#include "platform/SerialPortList.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "platform/ComPortName.h"
#include "platform/DriveMap.h"

namespace fs = std::filesystem;

namespace ares {
namespace {

// The number after a name's prefix ("com" in "com12", any case), when the rest is digits only.
std::optional<int> NumberAfter(std::string_view name, std::string_view prefix) {
    if (name.size() <= prefix.size()) return std::nullopt;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(name[i])) != prefix[i]) return std::nullopt;
    }
    const std::string_view digits = name.substr(prefix.size());
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return number;
}

// COM ports first, by number; then the others by their device.
void SortPorts(std::vector<SerialPortInfo>& ports) {
    std::sort(ports.begin(), ports.end(), [](const SerialPortInfo& a, const SerialPortInfo& b) {
        if ((a.comPort == 0) != (b.comPort == 0)) return a.comPort != 0;
        if (a.comPort != b.comPort) return a.comPort < b.comPort;
        return a.device < b.device;
    });
}

#ifndef _WIN32
// The ports the COM numbers of the drive map name: every dosdevices/comN entry.
void AddComLinks(const DriveMap& drives, std::vector<SerialPortInfo>& ports) {
    std::error_code error;
    for (fs::directory_iterator it(drives.DosDevices(), error), end; !error && it != end;
         it.increment(error)) {
        const std::optional<int> number = NumberAfter(it->path().filename().string(), "com");
        if (!number || *number < 1 || *number > 32767) continue;
        SerialPortInfo port{*number, it->path(), {}};
        std::error_code linkError;
        const fs::path target = fs::read_symlink(it->path(), linkError);
        if (!linkError) port.target = target.string();
        ports.push_back(std::move(port));
    }
}

// A ttyS device that the kernel lists with UART type 0 has no hardware behind it (most of
// ttyS0 to ttyS31 on a PC); one without a description is kept.
bool HasNoUart(const SerialDevicePlaces& places, const std::string& name) {
    std::ifstream type(places.ttyClass / name / "type");
    std::string value;
    return type >> value && value == "0";
}

void AddTerminalDevices(const DriveMap& drives, const SerialDevicePlaces& places,
                        std::vector<SerialPortInfo>& ports) {
    std::error_code error;
    for (fs::directory_iterator it(places.devices, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::optional<int> uart = NumberAfter(name, "ttys");
        const bool adapter = NumberAfter(name, "ttyusb") || NumberAfter(name, "ttyacm");
        if (!uart && !adapter) continue;
        SerialPortInfo port{0, it->path(), {}};
        if (uart) {
            if (name.compare(0, 4, "ttyS") != 0 || HasNoUart(places, name)) continue;
            // ttyS n is COM n+1 unless a comN link names another device.
            const int number = *uart + 1;
            if (number <= 32767 && !fs::exists(fs::symlink_status(
                                       drives.DosDevices() / ("com" + std::to_string(number))))) {
                port.comPort = number;
            }
        } else if (name.compare(0, 6, "ttyUSB") != 0 && name.compare(0, 6, "ttyACM") != 0) {
            continue;  // the kernel's names are case-sensitive
        }
        ports.push_back(std::move(port));
    }
}

// One entry per device: a device that a link and its own name both reach is listed by its
// lowest COM number. A dangling link stands for itself.
void DropSecondNames(std::vector<SerialPortInfo>& ports) {
    SortPorts(ports);
    std::map<fs::path, bool> seen;
    std::vector<SerialPortInfo> once;
    for (SerialPortInfo& port : ports) {
        std::error_code error;
        fs::path identity = fs::canonical(port.device, error);
        if (error) identity = port.device;
        if (!seen.emplace(identity, true).second) continue;
        once.push_back(std::move(port));
    }
    ports = std::move(once);
}
#endif

}  // namespace

std::string SerialPortInfo::Name() const {
    return comPort > 0 ? ComPortName(comPort) : device.string();
}

std::string SerialPortInfo::Describe() const {
    std::string shown = target;
    if (shown.empty() && comPort > 0) shown = device.string();
    // "\\.\COM3" says nothing that "COM3" does not.
    if (shown.empty() || shown.ends_with(Name())) return Name();
    return Name() + " (" + shown + ")";
}

#ifndef _WIN32

std::vector<SerialPortInfo> ListSerialPorts(const DriveMap& drives) {
    return ListSerialPorts(drives, SerialDevicePlaces{});
}

std::vector<SerialPortInfo> ListSerialPorts(const DriveMap& drives,
                                            const SerialDevicePlaces& places) {
    std::vector<SerialPortInfo> ports;
    AddComLinks(drives, ports);
    AddTerminalDevices(drives, places, ports);
    DropSecondNames(ports);
    return ports;
}

int NextFreeComPort(const DriveMap& drives) {
    for (int number = 1; number <= 32767; ++number) {
        std::error_code error;
        if (!fs::exists(fs::symlink_status(*drives.ComPortDevice(number), error))) return number;
    }
    return 0;
}

void LinkComPort(const DriveMap& drives, int port, const fs::path& device) {
    const fs::path link = drives.DosDevices() / ("com" + std::to_string(port));
    std::error_code error;
    fs::create_symlink(device, link, error);
    if (error) {
        throw std::runtime_error("Cannot make " + device.string() + " COM" + std::to_string(port) +
                                 " (" + link.string() + "): " + error.message());
    }
}

#else

namespace {

// Every name in a list of NUL-ended texts that ends with an empty one.
std::vector<std::wstring> NamesIn(const std::vector<wchar_t>& list) {
    std::vector<std::wstring> names;
    for (size_t at = 0; at < list.size() && list[at] != L'\0';) {
        const std::wstring name(&list[at]);
        names.push_back(name);
        at += name.size() + 1;
    }
    return names;
}

std::string Narrow(const std::wstring& text) {
    std::string narrow;
    for (const wchar_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return narrow;
}

// What a DOS device name stands for ("\Device\Serial0"); empty when the system does not say.
std::string TargetOf(const std::wstring& name) {
    std::vector<wchar_t> target(1024);
    if (::QueryDosDeviceW(name.c_str(), target.data(), static_cast<DWORD>(target.size())) == 0) {
        return "";
    }
    return Narrow(target.data());
}

// The COM port numbers among the system's DOS device names.
void AddDosDevices(std::map<int, std::string>& found) {
    std::vector<wchar_t> list(16384);
    while (::QueryDosDeviceW(nullptr, list.data(), static_cast<DWORD>(list.size())) == 0) {
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || list.size() > (1u << 22)) return;
        list.resize(list.size() * 2);
    }
    for (const std::wstring& name : NamesIn(list)) {
        const std::optional<int> number = NumberAfter(Narrow(name), "com");
        if (number && *number >= 1 && *number <= 32767) found[*number] = TargetOf(name);
    }
}

// The ports the serial drivers registered: values of HARDWARE\DEVICEMAP\SERIALCOMM whose
// data is "COMn".
void AddRegisteredPorts(std::map<int, std::string>& found) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ,
                        &key) != ERROR_SUCCESS) {
        return;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t valueName[256];
        DWORD nameLength = 256;
        wchar_t data[64] = {};
        DWORD dataBytes = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG status = ::RegEnumValueW(key, index, valueName, &nameLength, nullptr, &type,
                                            reinterpret_cast<BYTE*>(data), &dataBytes);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS || type != REG_SZ) continue;
        const std::optional<int> number = NumberAfter(Narrow(data), "com");
        if (number && *number >= 1 && *number <= 32767 && !found.count(*number)) {
            found[*number] = TargetOf(data);
        }
    }
    ::RegCloseKey(key);
}

}  // namespace

std::vector<SerialPortInfo> ListSerialPorts(const DriveMap& drives) {
    std::map<int, std::string> found;
    AddDosDevices(found);
    AddRegisteredPorts(found);
    std::vector<SerialPortInfo> ports;
    for (const auto& [number, target] : found) {
        ports.push_back(SerialPortInfo{number, *drives.ComPortDevice(number), target});
    }
    SortPorts(ports);
    return ports;
}

int NextFreeComPort(const DriveMap&) {
    return 0;
}

void LinkComPort(const DriveMap&, int port, const fs::path& device) {
    throw std::runtime_error("Cannot make " + device.string() + " COM" + std::to_string(port) +
                             ": Windows numbers its serial ports itself");
}

#endif

}  // namespace ares
