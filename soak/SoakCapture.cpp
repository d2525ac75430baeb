// Soak: a simulated meet of at least MESSAGES console messages sent through a pseudo-terminal
// as fast as it is read, in chunks of random size, captured by the capture core with times
// stored and the communications log written, polled at random moments (now and then after a
// stall, so that one read takes thousands of messages). Afterwards the stored rows must be
// exactly the rows the meet leaves (none lost, none twice), the log must hold exactly the
// bytes sent, and the memory high-water mark must not have grown after the first quarter.
//
//     ares_soak MESSAGES [SEED]
//
// Prints its figures and exits 0 when every check holds, 1 otherwise.
#include <stdlib.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/simulator/ComPortLink.h"
#include "app/simulator/MeetGenerator.h"
#include "app/simulator/PacedWriter.h"
#include "capture/CaptureSession.h"
#include "capture/LaneBoardModel.h"
#include "capture/OperatorDesk.h"
#include "platform/DriveMap.h"
#include "platform/PseudoTerminal.h"
#include "platform/TermiosSerialPort.h"
#include "store/ResultsSchema.h"
#include "store/ResultsStore.h"
#include "support/CaptureFakes.h"
#include "support/ConsoleOracle.h"
#include "support/ResultsRows.h"
#include "util/CommandLine.h"

// Under AddressSanitizer, a small quarantine: freed memory held back for checking would
// otherwise pass for growth. The environment's ASAN_OPTIONS still take precedence.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=8";
}

namespace ares {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kComPort = 3;
constexpr const char* kMeetCode = "SOAK";

// The process's memory high-water mark in KiB, from /proc.
long HighWaterKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// Starts the high-water mark afresh from the memory in use now, so that what setting the
// soak up took does not hide what the capture takes. False where the system cannot.
bool ResetHighWater() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// Console messages in a meet: every piece the line carries, keep-alives included; stray
// bytes are no message.
size_t MessagesIn(const simulator::Meet& meet) {
    size_t count = 0;
    for (const simulator::ConsoleMessage& message : meet.stream.Messages()) {
        count += message.kind != simulator::ConsoleMessage::Kind::LineNoise;
    }
    return count;
}

// The smallest meet of the generator that holds at least `messages` console messages, from
// the first seed on whose meet of 999 events is long enough (an older console sends no
// keep-alives, so its meets are shorter).
simulator::Meet MeetOfAtLeast(size_t messages, uint32_t& seed) {
    constexpr int kMostEvents = 999;
    constexpr int kSeedsTried = 50;
    for (int tried = 0;; ++tried, ++seed) {
        int events = 1;
        while (true) {
            // Line noise as real lines have it.
            simulator::Meet meet =
                simulator::GenerateMeet({seed, events, simulator::LineNoise::Realistic});
            const size_t have = MessagesIn(meet);
            if (have >= messages || (events == kMostEvents && tried + 1 == kSeedsTried)) {
                return meet;
            }
            if (events == kMostEvents) break;
            // Messages grow about in step with events; aim a little beyond and step on.
            events = std::min(kMostEvents,
                              std::max(events + 1, int(double(events) * messages / have * 1.05)));
        }
    }
}

// A scratch data home, removed at the end.
class ScratchHome {
public:
    ScratchHome() {
        std::string pattern = (fs::temp_directory_path() / "ares-soak-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~ScratchHome() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// The data lines of a log joined again, and the figures of its lines.
struct LogFigures {
    std::string stream;
    size_t lines = 0;
    size_t longestLine = 0;
    bool wellFormed = true;
};

LogFigures ReadLog(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    LogFigures figures;
    size_t at = 0;
    while (at < log.size()) {
        const size_t end = log.find("\r\n", at);
        if (end == std::string::npos) {
            figures.wellFormed = false;
            break;
        }
        figures.stream.append(log, at, end - at);
        figures.longestLine = std::max(figures.longestLine, end - at);
        ++figures.lines;
        at = end + 2;
    }
    return figures;
}

int Soak(size_t messages, uint32_t seed) {
    const auto started = Clock::now();
    const simulator::Meet meet = MeetOfAtLeast(messages, seed);
    const size_t consoleMessages = MessagesIn(meet);
    const std::string bytes = meet.stream.Bytes();
    std::vector<testing::StoredRow> expected;
    for (const AresResult& row : meet.stream.RowsKept()) {
        // Read by the tests' own rules, not the capture's code.
        using testing::NumericValueOf;
        using testing::StoredTextOf;
        expected.push_back(testing::StoredRow{
            kMeetCode, StoredTextOf(row.messageType), StoredTextOf(row.kindOfTime),
            StoredTextOf(row.timeType), NumericValueOf(row.eventText), NumericValueOf(row.heatText),
            NumericValueOf(row.laneText), NumericValueOf(row.lapText), StoredTextOf(row.laneTime),
            StoredTextOf(row.position)});
    }

    ScratchHome home;
    const DriveMap drives(home.Path());
    fs::create_directories(drives.DriveC() / "soak");
    CreateResultsDatabase(drives.DriveC() / "soak" / "results.db");
    PseudoTerminal console;
    simulator::ComPortLink link(drives, kComPort, console.SlavePath());

    ResultsStore store(drives);
    TermiosSerialPort comm(drives);
    testing::ScriptedOperator op;
    LaneBoardModel board;
    testing::FakeTimer timer;
    testing::FakeLifetime lifetime;
    CaptureSession session(CapturePeers{drives, store, comm, board, timer});
    OperatorDesk desk(session, op, lifetime);
    desk.Load("c:\\soak\\results.db", kMeetCode);
    op.inputAnswers = {std::to_string(kComPort)};
    desk.ChangeComPort();
    op.replies = {testing::ScriptedOperator::Reply::Yes, testing::ScriptedOperator::Reply::Yes};
    desk.GoOnline();
    const std::vector<std::string> expectedBoxes{"c:\\soak\\results.db",
                                                 "Opening COM3 Settings 9600 N 8 1"};

    const bool highWaterReset = ResetHighWater();

    // The console: as fast as the line takes it, in chunks of 1 to 64 bytes.
    std::atomic<size_t> written{0};
    std::atomic<bool> writerDone{false};
    std::string writeError;
    std::thread writer([&] {
        try {
            written = simulator::WritePaced(
                          console.Master(), bytes, simulator::Pacing{0, seed}, [] { return false; },
                          "soak console")
                          .written;
        } catch (const std::exception& failure) {
            writeError = failure.what();
        }
        writerDone = true;
    });

    // The poll, at random moments; now and then after a stall.
    std::mt19937 random(seed);
    const fs::path logFile = drives.DriveC() / "tmp" / "ares.log";
    std::vector<long> highWater;  // after each tenth of the bytes was read
    size_t ticks = 0;
    int quietChecks = 0;
    while (!session.Ended()) {
        desk.PollTick();
        ++ticks;
        // The log grows with every read: it tells how far the capture has come.
        std::error_code ec;
        const size_t read = fs::file_size(logFile, ec);
        while (highWater.size() < 9 && read * 10 >= bytes.size() * (highWater.size() + 1)) {
            highWater.push_back(HighWaterKiB());
        }
        if (writerDone) {
            quietChecks = console.UnreadBytes() == 0 ? quietChecks + 1 : 0;
            if (quietChecks >= 2) break;
        }
        const auto pause = random() % 500 == 0 ? std::chrono::microseconds(20000 + random() % 80000)
                                               : std::chrono::microseconds(random() % 2000);
        std::this_thread::sleep_for(pause);
    }
    writer.join();
    desk.GoOffline();  // takes what still waits, then closes
    while (highWater.size() < 10) highWater.push_back(HighWaterKiB());
    desk.EndSession();

    const auto rows = testing::ReadStoredRows(drives.DriveC() / "soak" / "results.db");
    const LogFigures log = ReadLog(drives.DriveC() / "tmp" / "ares.log");
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

    std::ostringstream report;
    report << "soak: " << consoleMessages << " console messages (" << meet.events << " events, "
           << meet.heats << " heats, " << meet.heatsSwumAgain << " swum again, "
           << meet.stream.ExpectedRows().size() << " rows, "
           << (meet.newerConsole ? "keep-alives every second" : "no keep-alives") << "), "
           << bytes.size() << " bytes, seed " << seed << "\n"
           << "soak: " << ticks << " polls, " << log.lines << " reads, largest read "
           << log.longestLine << " bytes; " << rows.size() << " rows stored, " << expected.size()
           << " expected; " << seconds << " s\n"
           << "soak: memory high-water mark (KiB) at each tenth read"
           << (highWaterReset ? ", counted from the start of capture:" : ":");
    for (const long kib : highWater) report << " " << kib;
    report << "\n";
    std::cout << report.str();

    std::vector<std::string> failures;
    if (!writeError.empty()) failures.push_back("the console could not write: " + writeError);
    if (written != bytes.size()) failures.push_back("not every byte was sent");
    if (consoleMessages < messages) {
        failures.push_back("no meet of 999 events holds " + std::to_string(messages) +
                           " console messages");
    }
    if (rows.size() != expected.size()) {
        failures.push_back("stored " + std::to_string(rows.size()) + " rows, expected " +
                           std::to_string(expected.size()));
    }
    for (size_t i = 0; i < std::min(rows.size(), expected.size()); ++i) {
        if (!(rows[i] == expected[i])) {
            std::ostringstream first;
            first << "row " << i << " is " << rows[i] << ", expected " << expected[i];
            failures.push_back(first.str());
            break;
        }
    }
    if (!log.wellFormed) failures.push_back("the log has a line without CR LF");
    if (log.stream != bytes) failures.push_back("the log does not hold exactly the bytes sent");
    if (op.messages != expectedBoxes) {
        failures.push_back("the operator saw boxes: " +
                           (op.messages.empty() ? std::string() : op.messages.back()));
    }
    if (lifetime.exitStatus != 0) failures.push_back("the program did not end cleanly");
    // Everything the soak holds for the whole run is allocated before the first quarter;
    // what the capture needs per poll is bounded. Allow for allocator slack only.
    const long growthKiB = highWater.back() - highWater[2];
    constexpr long kAllowedGrowthKiB = 16 * 1024;
    if (growthKiB > kAllowedGrowthKiB) {
        failures.push_back("memory grew by " + std::to_string(growthKiB) +
                           " KiB after the first quarter");
    }
    for (const std::string& failure : failures) std::cout << "soak: FAILED: " << failure << "\n";
    if (failures.empty()) {
        std::cout << "soak: ok: every row once, the log byte for byte, memory growth " << growthKiB
                  << " KiB after the first quarter\n";
    }
    return failures.empty() ? 0 : 1;
}

}  // namespace
}  // namespace ares

int main(int argc, char** argv) {
    long long messages = 0;
    uint32_t seed = 1;
    CLI::App program(
        "Soak: a simulated meet of at least MESSAGES console messages captured through a "
        "pseudo-terminal, every stored row and every logged byte checked, the memory high-water "
        "mark watched.",
        "ares_soak");
    ares::FollowCommandLineConvention(program);
    program.add_option("MESSAGES", messages, "console messages the meet holds at least")
        ->required()
        ->check(ares::WholeNumber(1, 100000000));
    program.add_option("SEED", seed, "the first seed tried for the meet (default 1)")
        ->check(ares::WholeNumber(0, std::numeric_limits<uint32_t>::max()));
    program.footer("Prints its figures and exits 0 when every check holds, 1 otherwise.");
    if (const auto status = ares::ReadCommandLine(program, argc, argv)) return *status;
    try {
        return ares::Soak(static_cast<size_t>(messages), seed);
    } catch (const std::exception& failure) {
        std::cerr << "soak: " << failure.what() << "\n";
        return ares::kExitFailure;
    }
}
