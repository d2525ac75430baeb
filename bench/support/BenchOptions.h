#pragma once

#include <optional>
#include <string>

namespace ares::bench {

struct BenchOptions {
    bool quick = false;  // --quick: short versions of the long measurements
};

// Reads a benchmark program's command line with the project's convention: --help, --quick
// where the program has short versions (options given), and Google Benchmark's own flags
// (--benchmark_filter=..., --benchmark_format=...), which are handed on to
// benchmark::Initialize. Nothing when the program goes on; otherwise its exit status: 0 after
// --help, 2 after a usage error (said on standard error).
std::optional<int> InitializeBenchmarks(int argc, char** argv, const std::string& description,
                                        BenchOptions* options = nullptr);

}  // namespace ares::bench
