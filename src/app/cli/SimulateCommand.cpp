// ares-capture-cli simulate: plays a meet as an ARES console sends it.
#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <memory>

#include "app/cli/CliCommands.h"
#include "app/simulator/SimulatorOptions.h"
#include "app/simulator/StatisticsReport.h"
#include "util/CommandLine.h"
#ifndef _WIN32
#include "app/simulator/Simulator.h"
#include "platform/StopRequest.h"
#endif

namespace ares::cli {
namespace {

int Simulate(const simulator::SimulatorOptions& options) {
    if (options.stats) {
        try {
            simulator::PrintStatistics(options, std::cout);
            return kExitSuccess;
        } catch (const std::exception& error) {
            std::cerr << "ares-capture-cli simulate: " << error.what() << '\n';
            return kExitFailure;
        }
    }
#ifdef _WIN32
    std::cerr << "ares-capture-cli simulate: the simulator plays meets onto pseudo-terminals and "
                 "COM links of Linux; this Windows build has no player. Run it on a Linux "
                 "machine whose serial port is cabled to this one.\n";
    return kExitFailure;
#else
    try {
        WatchForStopRequests();
        return simulator::RunSimulator(options, std::cout, std::cerr,
                                       [] { return StopRequested(); });
    } catch (const std::exception& error) {
        std::cerr << "ares-capture-cli simulate: " << error.what() << '\n';
        return kExitFailure;
    }
#endif
}

}  // namespace

CliCommand DeclareSimulate(CLI::App& program) {
    auto options = std::make_shared<simulator::SimulatorOptions>();
    CLI::App* command = program.add_subcommand(
        "simulate", "play a meet as an ARES console sends it, onto a serial device or a pty");
    simulator::DeclareSimulatorOptions(*command, *options);
    return {command, [options] { return Simulate(*options); }};
}

}  // namespace ares::cli
