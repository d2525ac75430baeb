// find-console: listens on the serial ports for the ARES console and names its port and line
// settings.
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/cli/CliCommands.h"
#include "capture/ConsoleFinder.h"
#include "capture/ConsoleSearchReport.h"
#include "platform/DriveMap.h"
#include "platform/SerialPortList.h"
#include "platform/SerialSettings.h"
#include "platform/StopRequest.h"
#include "platform/SystemPortListener.h"

namespace ares::cli {
namespace {

constexpr const char* kFindConsoleUsage =
    "usage: ares-capture-cli find-console [--port N]... [--device PATH]... [--listen SECONDS]\n"
    "                                     [--link]\n"
    "\n"
    "Listens for the ARES console on every serial port of this machine, or on the COM ports\n"
    "given with --port and the devices given with --device (/dev/ttyUSB0), and names the\n"
    "port and line settings that carry its traffic: its keep-alives (about one a second\n"
    "between races) and its results. Each port is listened to at 9600,N,8,1, 9600,E,7,1 and\n"
    "9600,N,7,1, SECONDS each (default 3; less once the console leaves no doubt), several\n"
    "ports at once; when no port carries the console, the ports that heard something are\n"
    "listened to at the other usual speeds. Nothing is written to any port. A port that\n"
    "another program has open is not touched: it is listed with the reason, as is a port\n"
    "that cannot be opened.\n"
    "\n"
    "Prints a line for each port, then the console's port and line settings and the capture\n"
    "options that use them (--port N --line SETTINGS). A console on a device without a COM\n"
    "number (a USB adapter that no dosdevices/comN link names) is made the next free COM\n"
    "port with --link.\n"
    "\n"
    "Exit status: 0 the console was found; 3 no port carried it; 1 a failure; 2 bad\n"
    "arguments. SIGINT and SIGTERM stop the search; what was heard so far is printed.\n";

constexpr int kNoConsoleStatus = 3;
constexpr int kTickMs = 100;

struct FindConsoleOptions {
    std::vector<int> ports;
    std::vector<std::filesystem::path> devices;
    int listenSeconds = 3;
    bool link = false;
};

std::optional<int> WholeNumber(const std::string& text, int low, int high) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || value < low || value > high) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<std::string> ParseFindConsoleArgs(const Args& args, FindConsoleOptions& options) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const std::optional<std::string> value =
            i + 1 < args.size() ? std::optional<std::string>(args[i + 1]) : std::nullopt;
        if (a == "--port") {
            const auto n = value ? WholeNumber(*value, 1, 32767) : std::nullopt;
            if (!n) return "--port needs a number from 1 to 32767";
            options.ports.push_back(*n);
            ++i;
        } else if (a == "--device") {
            if (!value || value->empty()) return "--device needs the path of a serial device";
            options.devices.emplace_back(*value);
            ++i;
        } else if (a == "--listen") {
            const auto n = value ? WholeNumber(*value, 1, 60) : std::nullopt;
            if (!n) return "--listen needs a whole number of seconds from 1 to 60";
            options.listenSeconds = *n;
            ++i;
        } else if (a == "--link") {
            options.link = true;
        } else {
            return "unexpected argument '" + a + "'";
        }
    }
    return std::nullopt;
}

// The same device, whichever link leads to it.
bool SameDevice(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

// The ports to listen on: every port of the machine, or the COM ports and devices asked for,
// each by its COM number where it has one (a port the machine does not list is tried all the
// same, and reported).
std::vector<SerialPortInfo> PortsToListenOn(const DriveMap& drives,
                                            const FindConsoleOptions& options) {
    std::vector<SerialPortInfo> all = ListSerialPorts(drives);
    if (options.ports.empty() && options.devices.empty()) return all;
    std::vector<SerialPortInfo> chosen;
    const auto choose = [&chosen](const SerialPortInfo& port) {
        for (const SerialPortInfo& earlier : chosen) {
            if (earlier == port) return;
        }
        chosen.push_back(port);
    };
    for (const int number : options.ports) {
        SerialPortInfo port{number, *drives.ComPortDevice(number), {}};
        for (const SerialPortInfo& listed : all) {
            if (listed.comPort == number) port = listed;
        }
        choose(port);
    }
    for (const std::filesystem::path& device : options.devices) {
        SerialPortInfo port{0, device, {}};
        for (const SerialPortInfo& listed : all) {
            if (SameDevice(listed.device, device)) port = listed;
        }
        choose(port);
    }
    return chosen;
}

void RunSearch(ConsoleFinder& finder) {
    const auto started = std::chrono::steady_clock::now();
    while (!finder.Done()) {
        if (StopRequested()) {
            finder.Stop();
            break;
        }
        finder.Tick(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count());
        if (!finder.Done()) WaitUnlessStopRequested(kTickMs);
    }
}

// The capture options for the console found; a device without a COM number gets one with
// --link. The exit status.
int TellFinding(const PortSearch& found, const DriveMap& drives,
                const FindConsoleOptions& options) {
    int port = found.port.comPort;
    if (port <= 0) {
        const int next = NextFreeComPort(drives);
        if (next <= 0) {
            std::cout << "It has no COM port number, and none is free.\n";
            return 1;
        }
        if (!options.link) {
            std::cout << "It has no COM port number: give --link to make it COM" << next
                      << " (the link "
                      << (drives.DosDevices() / ("com" + std::to_string(next))).string() << ").\n";
            return 0;
        }
        LinkComPort(drives, next, found.port.device);
        port = next;
        std::cout << "Made " << found.port.device.string() << " COM" << port << ".\n";
    }
    std::cout << "Capture from it with: ares-capture-cli capture --port " << port << " --line "
              << FormatSerialSettings(*found.consoleSettings) << " --db PATH --meet CODE\n";
    return 0;
}

}  // namespace

int RunFindConsole(const Args& args) {
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            std::cout << kFindConsoleUsage;
            return 0;
        }
    }
    FindConsoleOptions options;
    if (const auto problem = ParseFindConsoleArgs(args, options)) {
        std::cerr << "ares-capture-cli: " << *problem << "\n\n" << kFindConsoleUsage;
        return 2;
    }
    try {
        const DriveMap drives(DriveMap::DataHomeFromEnvironment());
        for (const auto& notice : drives.Notices()) {
            std::cerr << "ares-capture-cli: " << notice << '\n';
        }
        SystemPortListener listener;
        ConsoleSearchPlan plan;
        plan.listenMs = options.listenSeconds * 1000;
        ConsoleFinder finder(PortsToListenOn(drives, options), listener, 0, plan);
        std::cerr << "ares-capture-cli: listening for the console on " << finder.Ports().size()
                  << " serial port" << (finder.Ports().size() == 1 ? "" : "s")
                  << "; nothing is sent to them" << std::endl;
        WatchForStopRequests();
        RunSearch(finder);
        std::cout << DescribeSearch(finder) << '\n';
        const PortSearch* found = finder.Found();
        if (found == nullptr) return kNoConsoleStatus;
        return TellFinding(*found, drives, options);
    } catch (const std::exception& failure) {
        std::cerr << "ares-capture-cli: " << failure.what() << std::endl;
        return 1;
    }
}

}  // namespace ares::cli
