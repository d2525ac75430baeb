// ares-capture-cli simulate: plays a meet as an ARES console sends it.
#include <exception>
#include <iostream>

#include "app/cli/CliCommands.h"
#include "app/simulator/SimulatorOptions.h"
#include "app/simulator/StatisticsReport.h"
#ifndef _WIN32
#include "app/simulator/Simulator.h"
#include "app/simulator/StopSignals.h"
#endif

namespace ares::cli {

int RunSimulate(const Args& args) {
    simulator::SimulatorOptions options;
    try {
        options = simulator::ParseSimulatorArgs(args);
    } catch (const simulator::UsageError& error) {
        std::cerr << "ares-capture-cli simulate: " << error.what() << "\n\n"
                  << simulator::kSimulateUsage;
        return 2;
    }
    if (options.help) {
        std::cout << simulator::kSimulateUsage;
        return 0;
    }
    if (options.stats) {
        try {
            simulator::PrintStatistics(options, std::cout);
            return 0;
        } catch (const std::exception& error) {
            std::cerr << "ares-capture-cli simulate: " << error.what() << '\n';
            return 1;
        }
    }
#ifdef _WIN32
    std::cerr << "ares-capture-cli simulate: the simulator plays meets onto pseudo-terminals and "
                 "COM links of Linux; this Windows build has no player. Run it on a Linux "
                 "machine whose serial port is cabled to this one.\n";
    return 1;
#else
    try {
        const simulator::StopSignals signals;
        return simulator::RunSimulator(options, std::cout, std::cerr,
                                       [] { return simulator::StopSignals::Requested(); });
    } catch (const std::exception& error) {
        std::cerr << "ares-capture-cli simulate: " << error.what() << '\n';
        return 1;
    }
#endif
}

}  // namespace ares::cli
