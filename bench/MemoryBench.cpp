// Resident size of "ares-capture-cli capture" (log and storing on) over the longest meet of the
// benchmarks' seed (an older console's: no keep-alives, every byte a result), played without
// its pauses at 16 times the line's rate, about 7.7 KB a poll (--quick: as fast as the capture
// reads, about 16 KB a poll), so that some 60,000 rows pass in minutes rather than days.
//
// While the database grows, SQLite's page cache fills with the pages the session writes, up to
// its bound of 2000 KiB: that growth is a warm-up, not a leak. The slope that counts is the one
// past it, once the session has written more than the cache holds; a session that grew per
// message would show it there. The messages handled are counted from the communications log,
// which the poll writes before it decodes. The curve goes to the benchmark's log.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "support/BenchOptions.h"
#include "support/CaptureRig.h"
#include "support/Figure.h"
#include "support/LongMeet.h"
#include "support/MedianReporter.h"
#include "support/MemoryCurve.h"

namespace {

using namespace ares;
using namespace ares::bench;
using Clock = std::chrono::steady_clock;

constexpr size_t kCurvePoints = 24;

struct Run {
    std::string bytes;
    size_t messages = 0;
    double speed = 16;
};

void BM_CliMemory(benchmark::State& state, const Run* run) {
    for (auto _ : state) {
        const CaptureRig rig;
        const auto simulator =
            StartSimulator(rig.SimulateWithoutPauses(run->bytes, CaptureRig::kPort, run->speed));
        ChildProcess capture(rig.Capture(std::chrono::hours(10)));
        LoggedMessages logged(rig.OnlineLog());
        MemoryCurve curve;
        auto lastProgress = Clock::now();
        size_t seen = 0;
        while (seen < run->messages) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const auto rss = StatusValue(capture.Pid(), "VmRSS");
            if (!rss || capture.WaitFor(std::chrono::milliseconds(0))) {
                return state.SkipWithError(("the capture ended: " + rig.LastBox()).c_str());
            }
            const size_t now = logged.Count();
            curve.Add({static_cast<double>(now), static_cast<double>(*rss), rig.DatabaseKiB()});
            if (now > seen) lastProgress = Clock::now();
            seen = now;
            if (Clock::now() - lastProgress > std::chrono::seconds(60)) {
                return state.SkipWithError("the capture took nothing for 60 s");
            }
        }
        // The peak of the session itself. (wait4's ru_maxrss would do at the end, but a child
        // started with posix_spawn shares this process's memory until its exec, and its
        // account starts from this process's size.)
        const auto peakKiB = StatusValue(capture.Pid(), "VmHWM");
        if (!peakKiB) return state.SkipWithError("cannot read the capture's VmHWM");
        capture.Signal(SIGTERM);
        const ChildExit exit = capture.Wait();
        simulator->Signal(SIGTERM);
        if (!exit.ExitedWith(0)) return state.SkipWithError(rig.LastBox().c_str());

        std::cout << "resident size of the capture by messages handled:\n"
                  << curve.Curve(kCurvePoints) << std::flush;
        state.SetIterationTime(exit.seconds);
        state.counters["peak_mib"] = static_cast<double>(*peakKiB) / 1024;
        state.counters["slope_all_kib_per_100k"] = curve.SlopeWhole();
        const std::optional<size_t> warm = curve.WarmedUpAt();
        const std::optional<double> slope = curve.SlopePastWarmUp();
        if (!warm || !slope) {
            return state.SkipWithError("the session did not write more than the page cache holds");
        }
        state.counters["slope_kib_per_100k"] = *slope;
        state.counters["warm_messages"] = curve.Samples()[*warm].messages;
        state.counters["warm_mib"] = curve.Samples()[*warm].residentKiB / 1024;
        state.counters["last_mib"] = curve.Samples().back().residentKiB / 1024;
    }
}

}  // namespace

int main(int argc, char** argv) {
    BenchOptions options;
    if (const auto status = InitializeBenchmarks(
            argc, argv, "the memory of ares-capture-cli capture over the longest meet", &options)) {
        return *status;
    }

    const simulator::Meet meet = LongestMeet();
    Run run;
    run.bytes = meet.stream.Bytes();
    run.messages = CountMessages(run.bytes);
    run.speed = options.quick ? 0 : 16;
    std::cout << "Meet: " << meet.events << " events, " << run.messages << " messages, "
              << meet.stream.ExpectedRows().size() << " rows, played at speed " << run.speed
              << std::endl;
    benchmark::RegisterBenchmark("cli_memory", BM_CliMemory, &run)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const std::string over = " over " + std::to_string(run.messages) + " messages";
    if (const auto peak = reporter.MedianCounter("cli_memory", "peak_mib")) {
        PrintFigure("ares-capture-cli capture peak resident size" + over, *peak, "MiB",
                    Limit::AtMost, 18);
        PrintFigure("ares-capture-cli capture resident size slope past the page cache's warm-up",
                    *reporter.MedianCounter("cli_memory", "slope_kib_per_100k"),
                    "KiB per 100k messages", Limit::AtMost, 100);
        PrintInfo("ares-capture-cli capture: messages handled when the page cache was full",
                  *reporter.MedianCounter("cli_memory", "warm_messages"), "messages");
        PrintInfo("ares-capture-cli capture resident size then",
                  *reporter.MedianCounter("cli_memory", "warm_mib"), "MiB");
        PrintInfo("ares-capture-cli capture resident size at the end",
                  *reporter.MedianCounter("cli_memory", "last_mib"), "MiB");
        PrintInfo("ares-capture-cli capture resident size slope, whole session",
                  *reporter.MedianCounter("cli_memory", "slope_all_kib_per_100k"),
                  "KiB per 100k messages");
    } else {
        PrintNotMeasured("ares-capture-cli capture peak resident size" + over,
                         reporter.WhyMissing("cli_memory"));
    }
    return 0;
}
