#include "support/MedianReporter.h"

#include <algorithm>

namespace ares::bench {
namespace {

std::string NameOf(const benchmark::BenchmarkReporter::Run& run) {
    const auto& name = run.run_name;
    return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
}

}  // namespace

std::optional<double> Median(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    if (values.size() % 2 == 1) return values[middle];
    return (values[middle - 1] + values[middle]) / 2;
}

void MedianReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.run_type != Run::RT_Iteration) continue;
        if (run.error_occurred) {
            m_errors[NameOf(run)] = run.error_message;
            continue;
        }
        Sample sample;
        sample.seconds =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        for (const auto& [counter, value] : run.counters) sample.counters[counter] = value.value;
        m_samples[NameOf(run)].push_back(std::move(sample));
    }
}

std::optional<double> MedianReporter::MedianSeconds(const std::string& name) const {
    const auto found = m_samples.find(name);
    if (found == m_samples.end()) return std::nullopt;
    std::vector<double> values;
    for (const Sample& sample : found->second) values.push_back(sample.seconds);
    return Median(values);
}

std::optional<double> MedianReporter::MedianCounter(const std::string& name,
                                                    const std::string& counter) const {
    const auto found = m_samples.find(name);
    if (found == m_samples.end()) return std::nullopt;
    std::vector<double> values;
    for (const Sample& sample : found->second) {
        const auto value = sample.counters.find(counter);
        if (value != sample.counters.end()) values.push_back(value->second);
    }
    return Median(values);
}

std::optional<double> MedianReporter::MaxCounter(const std::string& name,
                                                 const std::string& counter) const {
    return ExtremeCounter(name, counter, [](double a, double b) { return a > b; });
}

std::optional<double> MedianReporter::MinCounter(const std::string& name,
                                                 const std::string& counter) const {
    return ExtremeCounter(name, counter, [](double a, double b) { return a < b; });
}

std::optional<double> MedianReporter::ExtremeCounter(const std::string& name,
                                                     const std::string& counter,
                                                     bool (*beyond)(double, double)) const {
    const auto found = m_samples.find(name);
    if (found == m_samples.end()) return std::nullopt;
    std::optional<double> extreme;
    for (const Sample& sample : found->second) {
        const auto value = sample.counters.find(counter);
        if (value != sample.counters.end() && (!extreme || beyond(value->second, *extreme))) {
            extreme = value->second;
        }
    }
    return extreme;
}

std::string MedianReporter::Error(const std::string& name) const {
    const auto found = m_errors.find(name);
    return found == m_errors.end() ? std::string() : found->second;
}

std::string MedianReporter::WhyMissing(const std::string& name) const {
    const std::string error = Error(name);
    return error.empty() ? "did not run" : error;
}

}  // namespace ares::bench
