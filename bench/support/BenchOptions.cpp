#include "support/BenchOptions.h"

#include <benchmark/benchmark.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <vector>

#include "util/CommandLine.h"

namespace ares::bench {

std::optional<int> InitializeBenchmarks(int argc, char** argv, const std::string& description,
                                        BenchOptions* options) {
    CLI::App program(description, std::filesystem::path(argv[0]).filename().string());
    FollowCommandLineConvention(program);
    // What the program does not know goes to Google Benchmark, which refuses what it does
    // not know either.
    program.allow_extras();
    if (options != nullptr) {
        program.add_flag("--quick", options->quick, "short versions of the long measurements");
    }
    program.footer(
        "Google Benchmark's own flags are handed on to it, each as --benchmark_NAME=VALUE: "
        "--benchmark_filter=REGEX, --benchmark_repetitions=N, --benchmark_min_time=SECONDS, "
        "--benchmark_format=console|json|csv, --benchmark_out=FILE, --benchmark_color=false.");
    if (const auto status = ReadCommandLine(program, argc, argv)) return status;

    std::vector<std::string> handedOn = program.remaining();
    std::vector<char*> words{argv[0]};
    for (std::string& word : handedOn) words.push_back(word.data());
    words.push_back(nullptr);
    int count = static_cast<int>(words.size()) - 1;
    benchmark::Initialize(&count, words.data());
    if (benchmark::ReportUnrecognizedArguments(count, words.data())) return kExitUsage;
    return std::nullopt;
}

}  // namespace ares::bench
