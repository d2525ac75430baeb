// ares-capture-cli: the headless front end of ARES Data Capture.
#include <cstring>
#include <iostream>
#include <string>

#include "app/cli/CliCommands.h"

namespace {

constexpr const char* kUsage =
    "usage: ares-capture-cli COMMAND [ARGS]\n"
    "\n"
    "commands:\n"
    "  capture   capture a live session from a COM port into a results database\n"
    "  replay    replay a communications log through the decoder\n"
    "  simulate  play a meet as an ARES console sends it, onto a serial device or a pty\n"
    "  init-db   create a new, empty results database\n"
    "  check-db  say whether a results database is usable for capture\n"
    "  find-console  listen on the serial ports for the console; name its port and settings\n"
    "\n"
    "Run 'ares-capture-cli COMMAND --help' for the arguments of one command.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string command = argv[1];
    const ares::cli::Args args(argv + 2, argv + argc);
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (command == "capture") return ares::cli::RunCapture(args);
    if (command == "replay") return ares::cli::RunReplay(args);
    if (command == "simulate") return ares::cli::RunSimulate(args);
    if (command == "init-db") return ares::cli::RunInitDb(args);
    if (command == "check-db") return ares::cli::RunCheckDb(args);
    if (command == "find-console") return ares::cli::RunFindConsole(args);
    std::cerr << "ares-capture-cli: unknown command '" << command << "'\n\n" << kUsage;
    return 2;
}
