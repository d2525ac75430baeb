// What a capture session costs and how soon its rows are there, measured on the real
// "ares-capture-cli capture" process (log and storing on, as a timing desk runs it):
//   - CPU time of an idle session (port open, nothing arriving) and of a session receiving a
//     meet at full 9600 baud, from the scheduler's account of the child (schedstat) over the
//     measured seconds once the session is online; start and end are shown apart;
//   - the time from the last byte of a lane message written to the console's pseudo-terminal
//     to its row being visible to a second SQLite connection. Each message goes out after a
//     random pause of 0.55 to 1.05 s, so it lands at a random phase of the 500 ms poll and
//     no two share a poll. Watching the line's unread bytes splits each passage into the
//     wait for the poll and the poll's own work (log line, decoding, the row's commit).
//     How late the poll itself ran is shown beside a control sleeper in this process and the
//     CPU time the host took from the machine, so that a late tick can be told apart from
//     work the program did.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/simulator/ComPortLink.h"
#include "app/simulator/ConsoleMessages.h"
#include "app/simulator/MeetGenerator.h"
#include "platform/PseudoTerminal.h"
#include "support/BenchOptions.h"
#include "support/CaptureRig.h"
#include "support/Figure.h"
#include "support/LongMeet.h"
#include "support/MedianReporter.h"
#include "support/ResultsReader.h"
#include "support/WakeupWatch.h"

namespace {

using namespace ares;
using namespace ares::bench;
using Clock = std::chrono::steady_clock;

constexpr double kPollMs = 500;

void SetCpuCounters(benchmark::State& state, const ChildExit& exit) {
    state.SetIterationTime(exit.seconds);
    state.counters["cpu_ms"] = exit.CpuSeconds() * 1e3;
}

// A capture that starts, goes online and ends at once: what a session costs besides its
// ticks. Not part of the session figures, which are taken once the session is online.
void BM_StartAndEnd(benchmark::State& state) {
    for (auto _ : state) {
        const CaptureRig rig;
        PseudoTerminal console;
        const simulator::ComPortLink link(rig.Drives(), CaptureRig::kPort, console.SlavePath());
        ChildProcess capture(rig.Capture(std::chrono::seconds(0)));
        const ChildExit exit = capture.Wait();
        if (!exit.ExitedWith(0)) return state.SkipWithError(rig.LastBox().c_str());
        SetCpuCounters(state, exit);
    }
}

// The least a poll of a serial line every 500 ms can cost, as a control beside the idle
// session: a child process that sleeps to each tick of a fixed 500 ms grid and asks its own
// pseudo-terminal how many bytes wait, as the capture's tick does, and nothing else. What it
// costs is what the machine charges for a wake-up twice a second.
class BarePoller {
public:
    explicit BarePoller(const std::string& line) {
        m_pid = ::fork();
        if (m_pid < 0) throw std::runtime_error("cannot start the control poller");
        if (m_pid == 0) {
            const int fd = ::open(line.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            timespec next{};
            clock_gettime(CLOCK_MONOTONIC, &next);
            for (;;) {
                next.tv_nsec += 500'000'000;
                if (next.tv_nsec >= 1'000'000'000) {
                    next.tv_nsec -= 1'000'000'000;
                    ++next.tv_sec;
                }
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
                int waiting = 0;
                ::ioctl(fd, FIONREAD, &waiting);
            }
        }
    }
    ~BarePoller() {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    BarePoller(const BarePoller&) = delete;
    BarePoller& operator=(const BarePoller&) = delete;
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

// Runs a capture session and measures the CPU time it uses over the given seconds, starting
// a second after it went online (its communications log appears then). Sets the counters
// cpu_pct (of one core over the window), wakeups_per_s and, from wait4 at the end, the
// whole process's cpu_ms; with a control process, its control_cpu_pct over the same window.
// False after SkipWithError.
bool MeasureSession(benchmark::State& state, const CaptureRig& rig, int seconds,
                    std::optional<pid_t> control = std::nullopt) {
    ChildProcess capture(rig.Capture(std::chrono::seconds(seconds + 3)));
    const auto giveUp = Clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(rig.OnlineLog())) {
        if (Clock::now() > giveUp || capture.WaitFor(std::chrono::milliseconds(10))) {
            state.SkipWithError(("the capture did not go online: " + rig.LastBox()).c_str());
            return false;
        }
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const pid_t pid = capture.Pid();
    const auto from = Clock::now();
    const auto cpuFrom = CpuSecondsSoFar(pid);
    const auto controlFrom = control ? CpuSecondsSoFar(*control) : std::nullopt;
    const auto switchesFrom = StatusValue(pid, "voluntary_ctxt_switches");
    std::this_thread::sleep_until(from + std::chrono::seconds(seconds));
    const auto cpuTo = CpuSecondsSoFar(pid);
    const auto controlTo = control ? CpuSecondsSoFar(*control) : std::nullopt;
    const auto switchesTo = StatusValue(pid, "voluntary_ctxt_switches");
    const double window = std::chrono::duration<double>(Clock::now() - from).count();
    const ChildExit exit = capture.Wait();
    if (!exit.ExitedWith(0)) {
        state.SkipWithError(rig.LastBox().c_str());
        return false;
    }
    if (!cpuFrom || !cpuTo || !switchesFrom || !switchesTo) {
        state.SkipWithError("cannot read the capture's CPU time from /proc");
        return false;
    }
    SetCpuCounters(state, exit);
    state.counters["cpu_pct"] = 100 * (*cpuTo - *cpuFrom) / window;
    state.counters["wakeups_per_s"] = static_cast<double>(*switchesTo - *switchesFrom) / window;
    if (controlFrom && controlTo) {
        state.counters["control_cpu_pct"] = 100 * (*controlTo - *controlFrom) / window;
    }
    return true;
}

void BM_IdleSession(benchmark::State& state) {
    for (auto _ : state) {
        const CaptureRig rig;
        PseudoTerminal console;
        const simulator::ComPortLink link(rig.Drives(), CaptureRig::kPort, console.SlavePath());
        PseudoTerminal controlLine;
        const BarePoller control(controlLine.SlavePath());
        MeasureSession(state, rig, static_cast<int>(state.range(0)), control.Pid());
    }
}

void BM_FullRateSession(benchmark::State& state) {
    const auto seconds = static_cast<int>(state.range(0));
    // Enough meet for the whole run at 960 bytes per second, with some to spare. The meet's
    // pauses between races are left out: the line is busy all the time.
    int events = 4;
    while (simulator::GenerateMeet({kMeetSeed, events}).stream.Bytes().size() <
           (seconds + 5) * 960 * 1.2) {
        events *= 2;
    }
    const std::string bytes = simulator::GenerateMeet({kMeetSeed, events}).stream.Bytes();
    for (auto _ : state) {
        const CaptureRig rig;
        const auto simulator = StartSimulator(rig.SimulateWithoutPauses(bytes));
        const bool measured = MeasureSession(state, rig, seconds);
        simulator->Signal(SIGTERM);
        simulator->Wait();
        if (!measured) return;
        state.counters["rows"] = static_cast<double>(ResultsReader(rig.Database()).Rows());
    }
}

void WriteAll(int fd, const std::string& bytes) {
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error("cannot write to the console's pseudo-terminal");
    }
}

// When one lane message went through: the capture's poll took its bytes off the line, and
// the row became visible to the second connection.
struct Passage {
    double waitMs;   // from the last byte written to the poll reading it
    double storeMs;  // from then to the row being visible
    Clock::time_point read;
};

// Follows one message written at `written`, polling every millisecond; nothing after five
// seconds. The line counts its unread bytes only once the kernel has moved them across, so
// the read is taken as the first empty count after a non-empty one.
std::optional<Passage> Follow(PseudoTerminal& console, ResultsReader& reader, int64_t rows,
                              Clock::time_point written) {
    const auto giveUp = written + std::chrono::seconds(5);
    bool seenWaiting = false;
    std::optional<Clock::time_point> read;
    while (Clock::now() < giveUp) {
        if (!read) {
            const bool waiting = console.UnreadBytes() > 0;
            if (waiting) seenWaiting = true;
            if (!waiting && seenWaiting) read = Clock::now();
        }
        if (reader.Rows() >= rows) {
            const auto visible = Clock::now();
            if (!read) read = written;  // taken before it was ever seen waiting
            const auto ms = [](auto span) {
                return std::chrono::duration<double, std::milli>(span).count();
            };
            return Passage{ms(*read - written), ms(visible - *read), *read};
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return std::nullopt;
}

// How late the capture's poll ran, worst case. Its ticks keep to a fixed 500 ms grid, so every
// read falls at the grid's phase plus the tick's lateness: the phases are taken relative to
// their median (within half a period either way), and lateness is counted from the earliest.
double WorstTickLateness(const std::vector<Clock::time_point>& reads) {
    if (reads.empty()) return 0;
    const auto periodUs = static_cast<int64_t>(kPollMs * 1000);
    std::vector<int64_t> phases;
    for (const Clock::time_point read : reads) {
        const auto us =
            std::chrono::duration_cast<std::chrono::microseconds>(read - reads.front()).count();
        phases.push_back(us % periodUs);
    }
    std::vector<int64_t> sorted = phases;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2),
                     sorted.end());
    const int64_t median = sorted[sorted.size() / 2];
    int64_t earliest = 0, latest = 0;
    for (const int64_t phase : phases) {
        int64_t offset = (phase - median) % periodUs;
        if (offset > periodUs / 2) offset -= periodUs;
        if (offset <= -periodUs / 2) offset += periodUs;
        earliest = std::min(earliest, offset);
        latest = std::max(latest, offset);
    }
    return static_cast<double>(latest - earliest) / 1e3;
}

void BM_Latency(benchmark::State& state) {
    const auto messages = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const CaptureRig rig;
        PseudoTerminal console;
        const simulator::ComPortLink link(rig.Drives(), CaptureRig::kPort, console.SlavePath());
        ChildProcess capture(rig.Capture(std::chrono::hours(10)));
        ResultsReader reader(rig.Database());

        // A heading, then a first lane message: once its row is there, the session is online.
        simulator::Heading heading;
        heading.kindOfTime = simulator::kFinish;
        heading.event = 1;
        heading.heat = 1;
        heading.position = 1;
        WriteAll(console.Master(),
                 simulator::EncodeHeading(heading) + simulator::EncodeLane({0, 1, 3000, ' '}));
        if (!Follow(console, reader, 1, Clock::now())) {
            return state.SkipWithError(
                ("the capture stored no first row: " + rig.LastBox()).c_str());
        }

        std::mt19937 random(kMeetSeed);
        std::uniform_int_distribution<int> pauseMs(550, 1049);
        std::vector<double> totals, waits, stores;
        std::vector<Clock::time_point> reads;
        WakeupWatch control;
        for (int i = 1; i <= messages; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
            WriteAll(console.Master(), simulator::EncodeLane({i % 10, 1, 3000 + i, ' '}));
            const auto passage = Follow(console, reader, 1 + i, Clock::now());
            if (!passage) {
                return state.SkipWithError(("no row within 5 s: " + rig.LastBox()).c_str());
            }
            totals.push_back(passage->waitMs + passage->storeMs);
            waits.push_back(passage->waitMs);
            stores.push_back(passage->storeMs);
            reads.push_back(passage->read);
        }
        control.Stop();
        capture.Signal(SIGTERM);
        capture.Wait();

        const auto worst = [](const std::vector<double>& v) {
            return *std::max_element(v.begin(), v.end());
        };
        std::vector<double> sorted = totals;
        std::sort(sorted.begin(), sorted.end());
        state.SetIterationTime(sorted.back() / 1e3);
        state.counters["median_ms"] = *Median(totals);
        state.counters["p99_ms"] = sorted[sorted.size() * 99 / 100];
        state.counters["worst_ms"] = sorted.back();
        state.counters["worst_wait_ms"] = worst(waits);
        state.counters["median_store_ms"] = *Median(stores);
        state.counters["worst_store_ms"] = worst(stores);
        state.counters["over_limit"] = static_cast<double>(
            std::count_if(totals.begin(), totals.end(), [](double t) { return t > kPollMs + 20; }));
        state.counters["worst_tick_late_ms"] = WorstTickLateness(reads);
        state.counters["control_worst_late_ms"] = control.WorstLateMs();
        state.counters["control_late_wakeups"] = static_cast<double>(control.LateWakeups());
        state.counters["stolen_ms"] = control.StolenMs();
    }
}

}  // namespace

int main(int argc, char** argv) {
    BenchOptions options;
    if (const auto status =
            InitializeBenchmarks(argc, argv,
                                 "the capture's cost: start and end, an idle session, a session at "
                                 "9600 baud, the latency from the last byte to the visible row",
                                 &options)) {
        return *status;
    }

    const int sessionSeconds = options.quick ? 10 : 60;
    const int latencyMessages = options.quick ? 60 : 1000;
    benchmark::RegisterBenchmark("start_and_end", BM_StartAndEnd)
        ->Iterations(1)
        ->Repetitions(options.quick ? 1 : 3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("idle_session", BM_IdleSession)
        ->Arg(sessionSeconds)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("full_rate_session", BM_FullRateSession)
        ->Arg(sessionSeconds)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("latency", BM_Latency)
        ->Arg(latencyMessages)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const std::string idle = "idle_session/" + std::to_string(sessionSeconds);
    const std::string full = "full_rate_session/" + std::to_string(sessionSeconds);
    const std::string latency = "latency/" + std::to_string(latencyMessages);
    const std::string over = " over " + std::to_string(sessionSeconds) + " s";

    if (const auto startCpu = reporter.MedianCounter("start_and_end", "cpu_ms")) {
        PrintInfo("capture start, go online, end (not in the session figures), CPU", *startCpu,
                  "ms");
    }
    if (const auto cpu = reporter.MedianCounter(idle, "cpu_pct")) {
        PrintFigure("idle session CPU" + over + ", of one core", *cpu, "%", Limit::AtMost, 0.1);
        PrintInfo("idle session wake-ups", *reporter.MedianCounter(idle, "wakeups_per_s"), "/s");
        if (const auto control = reporter.MedianCounter(idle, "control_cpu_pct")) {
            PrintInfo("  control: a bare 500 ms poll of a pty, same window", *control, "%");
        }
    } else {
        PrintNotMeasured("idle session CPU" + over + ", of one core", reporter.WhyMissing(idle));
    }
    if (const auto cpu = reporter.MedianCounter(full, "cpu_pct")) {
        PrintFigure("9600 baud session CPU" + over + ", of one core", *cpu, "%", Limit::AtMost, 1);
        PrintInfo("9600 baud session rows stored" + over, *reporter.MedianCounter(full, "rows"),
                  "rows");
    } else {
        PrintNotMeasured("9600 baud session CPU" + over + ", of one core",
                         reporter.WhyMissing(full));
    }
    const std::string overMessages = " over " + std::to_string(latencyMessages) + " messages";
    if (const auto worst = reporter.MaxCounter(latency, "worst_ms")) {
        PrintInfo("last byte to visible row, median" + overMessages,
                  *reporter.MedianCounter(latency, "median_ms"), "ms");
        PrintInfo("last byte to visible row, 99th percentile" + overMessages,
                  *reporter.MedianCounter(latency, "p99_ms"), "ms");
        PrintFigure("last byte to visible row, worst" + overMessages, *worst, "ms", Limit::AtMost,
                    kPollMs + 20);
        PrintInfo("  messages over the limit", *reporter.MedianCounter(latency, "over_limit"),
                  "messages");
        PrintInfo("  worst wait for the poll", *reporter.MaxCounter(latency, "worst_wait_ms"),
                  "ms");
        PrintInfo("  poll read to visible row (log, decode, commit), median",
                  *reporter.MedianCounter(latency, "median_store_ms"), "ms");
        PrintInfo("  poll read to visible row (log, decode, commit), worst",
                  *reporter.MaxCounter(latency, "worst_store_ms"), "ms");
        PrintInfo("  the capture's poll, worst lateness against its 500 ms grid",
                  *reporter.MaxCounter(latency, "worst_tick_late_ms"), "ms");
        PrintInfo("  control: a bare 10 ms sleeper in the measuring process, worst lateness",
                  *reporter.MaxCounter(latency, "control_worst_late_ms"), "ms");
        PrintInfo("  control: its wake-ups over 20 ms late",
                  *reporter.MaxCounter(latency, "control_late_wakeups"), "wake-ups");
        PrintInfo("  CPU time the host took from this machine (steal) during the run",
                  *reporter.MaxCounter(latency, "stolen_ms"), "ms");
    } else {
        PrintNotMeasured("last byte to visible row, worst" + overMessages,
                         reporter.WhyMissing(latency));
    }
    return 0;
}
