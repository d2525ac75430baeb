// The command line of ares-capture-cli: the program's own description and its commands.
#include <CLI/CLI.hpp>
#include <iostream>

#include "app/cli/CliCommands.h"
#include "util/CommandLine.h"

namespace ares::cli {

int RunCommandLine(const std::vector<CommandDeclaration>& commands, const Args& args) {
    CLI::App program(
        "Captures, replays and simulates the results stream of an ARES swimming "
        "timing console without windows, and makes and checks results databases.",
        "ares-capture-cli");
    FollowCommandLineConvention(program);
    program.require_subcommand(1);
    program.footer("Run 'ares-capture-cli COMMAND --help' for the options of one command.");
    std::vector<CliCommand> declared;
    for (const CommandDeclaration declare : commands) declared.push_back(declare(program));
    if (const auto status = ReadCommandLine(program, args, std::cout, std::cerr)) return *status;
    for (const CliCommand& command : declared) {
        if (command.declared->parsed()) return command.run();
    }
    return kExitUsage;  // one command is required: the reading has refused the line already
}

}  // namespace ares::cli
