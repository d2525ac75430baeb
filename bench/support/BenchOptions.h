#pragma once

namespace ares::bench {

struct BenchOptions {
    bool quick = false;  // --quick: short versions of the long measurements
};

// Takes the options of our own out of argv, leaving the rest for Google Benchmark.
BenchOptions TakeBenchOptions(int& argc, char** argv);

}  // namespace ares::bench
