#pragma once

#include <string>
#include <vector>

namespace ares::cli {

// Each subcommand of ares-capture-cli takes the arguments after its name and returns the
// process exit status: 0 on success, 2 for bad or missing arguments (usage on stderr, checked
// before anything is opened), 1 on a failure (its text on stderr). "--help" prints usage to
// stdout and returns 0.
using Args = std::vector<std::string>;

int RunInitDb(const Args& args);
int RunCheckDb(const Args& args);
int RunCapture(const Args& args);
int RunReplay(const Args& args);
int RunSimulate(const Args& args);
int RunFindConsole(const Args& args);

}  // namespace ares::cli
