// Peak resident size of "ares-capture-cli capture" (log and storing on) over a long simulated
// meet, and the slope of its resident size against the messages handled: a session that
// grows per message would show it here. The meet is played at 16 times the line's rate, about
// 7.7 KB (360 messages) per poll, so that 100,000 lane messages pass in minutes rather than
// the hours they take at 9600 baud, while each poll still takes a modest chunk. The messages
// handled are counted from the communications log, which the poll writes before it decodes.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "support/BenchOptions.h"
#include "support/CaptureRig.h"
#include "support/Figure.h"
#include "support/LongMeet.h"
#include "support/MedianReporter.h"

namespace {

using namespace ares;
using namespace ares::bench;
using Clock = std::chrono::steady_clock;

// The first part of a session fills SQLite's page cache (up to its bound of about 2 MiB, as
// the database grows) and the allocator's pools; the growth that counts is the slope over
// the second half.
constexpr double kWarmUpShare = 0.5;
constexpr double kSpeed = 16;

struct Run {
    int events = 0;
    size_t messages = 0;
};

void BM_CliMemory(benchmark::State& state, Run meet) {
    for (auto _ : state) {
        const CaptureRig rig;
        const auto simulator = StartSimulator(rig.Simulate(kSpeed, meet.events));
        ChildProcess capture(rig.Capture(std::chrono::hours(10)));
        LoggedMessages logged(rig.OnlineLog());
        std::vector<double> handled, residentKiB;
        auto lastProgress = Clock::now();
        size_t seen = 0;
        while (seen < meet.messages) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const auto rss = StatusValue(capture.Pid(), "VmRSS");
            if (!rss || capture.WaitFor(std::chrono::milliseconds(0))) {
                return state.SkipWithError(("the capture ended: " + rig.LastBox()).c_str());
            }
            const size_t now = logged.Count();
            handled.push_back(static_cast<double>(now));
            residentKiB.push_back(static_cast<double>(*rss));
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

        std::vector<double> x, y;
        state.counters["slope_all_kib_per_100k"] = Slope(handled, residentKiB) * 100000;
        for (size_t i = 0; i < handled.size(); ++i) {
            if (handled[i] >= kWarmUpShare * static_cast<double>(meet.messages)) {
                x.push_back(handled[i]);
                y.push_back(residentKiB[i]);
            }
        }
        state.SetIterationTime(exit.seconds);
        state.counters["peak_mib"] = static_cast<double>(*peakKiB) / 1024;
        state.counters["slope_kib_per_100k"] = Slope(x, y) * 100000;
        state.counters["first_kib"] = y.empty() ? 0 : y.front();
        state.counters["last_kib"] = y.empty() ? 0 : y.back();
        std::cout << "resident KiB by messages handled:";
        for (size_t i = 0; i < handled.size(); i += std::max<size_t>(1, handled.size() / 20)) {
            std::cout << " " << handled[i] << ":" << residentKiB[i];
        }
        std::cout << std::endl;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const BenchOptions options = TakeBenchOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    const simulator::Meet meet = MeetWith(options.quick ? 10000 : 100000, MeetCount::LaneMessages);
    const Run run{meet.events, CountMessages(meet.stream.Bytes())};
    std::cout << "Meet: " << run.events << " events, " << run.messages << " messages, "
              << meet.stream.ExpectedRows().size() << " lane messages" << std::endl;
    benchmark::RegisterBenchmark("cli_memory", BM_CliMemory, run)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const std::string over = " over " + std::to_string(run.messages) + " messages";
    if (const auto peak = reporter.MedianCounter("cli_memory", "peak_mib")) {
        PrintFigure("ares-capture-cli capture peak resident size" + over, *peak, "MiB",
                    Limit::AtMost, 15);
        PrintFigure("ares-capture-cli capture resident size slope, second half",
                    *reporter.MedianCounter("cli_memory", "slope_kib_per_100k"),
                    "KiB per 100k messages", Limit::AtMost, 100);
        PrintInfo("ares-capture-cli capture resident size slope, whole session",
                  *reporter.MedianCounter("cli_memory", "slope_all_kib_per_100k"),
                  "KiB per 100k messages");
    } else {
        PrintNotMeasured("ares-capture-cli capture peak resident size" + over,
                         reporter.WhyMissing("cli_memory"));
    }
    return 0;
}
