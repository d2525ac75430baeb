#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/cli/CliCommands.h"

namespace ares::testing {

// What a command of ares-capture-cli did: its exit status and what it wrote.
struct CommandOutcome {
    int status;
    std::string out;
    std::string err;
};

// Runs "ares-capture-cli init-db ARGS" or "check-db ARGS" in this process, through the
// program's command line, its output captured.
inline CommandOutcome RunCommand(const std::string& command, const cli::Args& args) {
    cli::Args line{command};
    line.insert(line.end(), args.begin(), args.end());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = cli::RunCommandLine({&cli::DeclareInitDb, &cli::DeclareCheckDb}, line);
    CommandOutcome outcome{status, ::testing::internal::GetCapturedStdout(),
                           ::testing::internal::GetCapturedStderr()};
    return outcome;
}

}  // namespace ares::testing
