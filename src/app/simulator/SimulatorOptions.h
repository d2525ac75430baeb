#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/simulator/LineNoise.h"
#include "platform/LineSettings.h"

namespace CLI {
class App;
}

namespace ares::simulator {

// Bad or missing arguments of the simulate subcommand; the text says which.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SimulatorOptions {
    std::optional<int> port;  // --port N: write to COM N's device
    bool pty = false;         // --pty: make a pseudo-terminal and write to it
    std::optional<int> link;  // --link N: make the pseudo-terminal COM N
    double speed = 1.0;       // times the line's rate; 0 = as fast as the reader takes it
    uint32_t seed = 1;
    std::optional<int> events;                    // --events E (default 6)
    LineNoise noise = LineNoise::None;            // --noise[=realistic|harsh]
    LineSettings line;                            // --line: 9600,N,8,1 unless told
    std::optional<std::filesystem::path> log;     // play a communications log instead
    std::optional<std::filesystem::path> expect;  // write the expected rows as CSV
    bool keepOpen = false;  // after the meet, keep the line up with keep-alives until stopped
    // --stats [FILE...]: print the field distributions of the files (and of --meets N
    // simulated meets) instead of playing anything.
    bool stats = false;
    std::optional<int> meets;
    std::vector<std::filesystem::path> statsFiles;
};

// Declares the options of the simulate command on `command`, bound to `options`: their
// checks, the rules that tie them together (checked once the line is read) and the help.
void DeclareSimulatorOptions(CLI::App& command, SimulatorOptions& options);

// Reads the arguments after "simulate" as the command does. Throws UsageError with the
// command line's own text for anything it cannot use.
SimulatorOptions ParseSimulatorArgs(const std::vector<std::string>& args);

}  // namespace ares::simulator
