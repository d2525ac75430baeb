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

// Runs init-db, check-db or another command in this process, its output captured.
inline CommandOutcome RunCommand(int (*command)(const cli::Args&), const cli::Args& args) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = command(args);
    CommandOutcome outcome{status, ::testing::internal::GetCapturedStdout(),
                           ::testing::internal::GetCapturedStderr()};
    return outcome;
}

}  // namespace ares::testing
