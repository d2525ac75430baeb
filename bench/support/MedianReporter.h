#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ares::bench {

// The console report of Google Benchmark that also keeps every repetition of every
// benchmark by name, so that figures can be worked out from medians once all have run.
// Benchmarks registered several times under one name (to interleave repetitions of two
// contenders) are gathered under that name.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;

    // Median real time of one iteration, in seconds; nothing when the benchmark did not run
    // or failed every time.
    std::optional<double> MedianSeconds(const std::string& name) const;
    // Median of a user counter as reported (rates already divided).
    std::optional<double> MedianCounter(const std::string& name, const std::string& counter) const;
    // Largest value of a user counter over the repetitions.
    std::optional<double> MaxCounter(const std::string& name, const std::string& counter) const;
    // Smallest value of a user counter over the repetitions.
    std::optional<double> MinCounter(const std::string& name, const std::string& counter) const;
    // The error of the last failed run of the benchmark, empty when none failed.
    std::string Error(const std::string& name) const;
    // The error text, or "did not run" when there is none: for a figure that is missing.
    std::string WhyMissing(const std::string& name) const;

private:
    std::optional<double> ExtremeCounter(const std::string& name, const std::string& counter,
                                         bool (*beyond)(double, double)) const;

    struct Sample {
        double seconds = 0;
        std::map<std::string, double> counters;
    };
    std::map<std::string, std::vector<Sample>> m_samples;
    std::map<std::string, std::string> m_errors;
};

// The middle value (the mean of the two middle ones for an even count); nothing when empty.
std::optional<double> Median(std::vector<double> values);

}  // namespace ares::bench
