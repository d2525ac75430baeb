#pragma once

#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace ares::cli {

// A command of ares-capture-cli, declared on the program's command line: its options bound
// to values of its own, its help written by the library from their descriptions. Once the
// whole line has been read, run does the command and returns the process exit status: 0 on
// success, 1 on a failure (its text on stderr), or a status of the command's own that its
// help names (find-console's 3). Bad or missing arguments never reach it: the command line
// refuses them with status 2 before anything is opened.
struct CliCommand {
    CLI::App* declared;
    std::function<int()> run;
};

using CommandDeclaration = CliCommand (*)(CLI::App& program);

CliCommand DeclareCapture(CLI::App& program);
CliCommand DeclareReplay(CLI::App& program);
CliCommand DeclareSimulate(CLI::App& program);
CliCommand DeclareInitDb(CLI::App& program);
CliCommand DeclareCheckDb(CLI::App& program);
CliCommand DeclareFindConsole(CLI::App& program);

using Args = std::vector<std::string>;

// Reads the arguments after the program's name with these commands declared, and runs the
// one they name; the exit status (2 for bad arguments, 0 after --help).
int RunCommandLine(const std::vector<CommandDeclaration>& commands, const Args& args);

}  // namespace ares::cli
