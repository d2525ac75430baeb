// find-console: listens on the serial ports for the ARES console and names its port and line
// settings.
#include <CLI/CLI.hpp>
#include <chrono>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/cli/CliCommands.h"
#include "capture/ConsoleFinder.h"
#include "capture/ConsoleSearchReport.h"
#include "platform/DriveMap.h"
#include "platform/LineSettings.h"
#include "platform/SerialPortList.h"
#include "platform/StopRequest.h"
#include "platform/SystemPortListener.h"
#include "util/CommandLine.h"

namespace ares::cli {
namespace {

constexpr int kNoConsoleStatus = 3;
constexpr int kTickMs = 100;

struct FindConsoleOptions {
    std::vector<int> ports;
    std::vector<std::filesystem::path> devices;
    int listenSeconds = 3;
    bool link = false;
};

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
              << found.consoleSettings->Text() << " --db PATH --meet CODE\n";
    return 0;
}

int FindConsole(const FindConsoleOptions& options) {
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
        return kExitFailure;
    }
}

}  // namespace

CliCommand DeclareFindConsole(CLI::App& program) {
    auto options = std::make_shared<FindConsoleOptions>();
    CLI::App* command = program.add_subcommand(
        "find-console", "listen on the serial ports for the console; name its port and settings");
    command->add_option("--port", options->ports, "listen on COM port N; may be given again")
        ->type_name("N")
        ->allow_extra_args(false)
        ->check(WholeNumber(1, 32767));
    command
        ->add_option("--device", options->devices,
                     "listen on the serial device at PATH (/dev/ttyUSB0); may be given again")
        ->type_name("PATH")
        ->allow_extra_args(false)
        ->check(NotEmpty());
    command
        ->add_option("--listen", options->listenSeconds,
                     "listen to each port at each line setting for SECONDS, 1 to 60 (default 3; "
                     "less once the console leaves no doubt)")
        ->type_name("SECONDS")
        ->check(WholeNumber(1, 60));
    command->add_flag("--link", options->link,
                      "make a console on a device without a COM number (a USB adapter that no "
                      "dosdevices/comN link names) the next free COM port");
    command->footer(
        "Listens for the ARES console on every serial port of this machine, or on the COM ports "
        "and devices given, and names the port and line settings that carry its traffic: its "
        "keep-alives (about one a second between races) and its results. Each port is "
        "listened to at 9600,N,8,1, 9600,E,7,1 and 9600,N,7,1, several ports at once; when no "
        "port carries the console, the ports that heard something are listened to at the other "
        "usual speeds. Nothing is written to any port. A port that another program has open is "
        "not touched: it is listed with the reason, as is a port that cannot be opened.\n"
        "\n"
        "Prints a line for each port, then the console's port and line settings and the capture "
        "options that use them (--port N --line SETTINGS).\n"
        "\n"
        "Exit status: 0 the console was found; 3 no port carried it; 1 a failure; 2 bad "
        "arguments. SIGINT and SIGTERM stop the search; what was heard so far is printed.");
    return {command, [options] { return FindConsole(*options); }};
}

}  // namespace ares::cli
