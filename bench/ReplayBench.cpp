// Replay of a whole meet's communications log into a new results database, as
// "ares-capture-cli replay --store" does it, against a bare SQLite loop that inserts the same
// rows with the same journal and sync settings (WAL, synchronous FULL, one commit per row).
// The two run in turns, each on a fresh database, in the work folder (on disk) and on tmpfs
// (where fsync is free, so the figure shows what the program itself adds).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/ResultsSchema.h"
#include "store/SqliteJournal.h"
#include "support/BenchOptions.h"
#include "support/ChildProcess.h"
#include "support/Figure.h"
#include "support/LongMeet.h"
#include "support/MedianReporter.h"
#include "support/ResultsReader.h"
#include "support/TempFolder.h"
#include "util/NumericValue.h"

namespace {

namespace fs = std::filesystem;
using namespace ares;
using namespace ares::bench;

// A poll at 9600 baud reads about this much; the log's data lines are as long.
constexpr size_t kLogLineBytes = 480;

// One row as the replay stores it: no meet code, so the column keeps its default.
struct Row {
    std::string messageType, kindOfTime, timeType;
    double event, heat, lane, lap;
    std::string laneTime, position;
};

struct Workload {
    explicit Workload(size_t atLeastMessages) : folder(WorkBase()) {
        const simulator::Meet meet = MeetWith(atLeastMessages, MeetCount::Messages);
        const std::string stream = meet.stream.Bytes();
        messages = CountMessages(stream);
        log = folder.Path() / "meet.log";
        WriteCommsLog(log, stream, kLogLineBytes);
        for (const AresResult& r : meet.stream.ExpectedRows()) {
            rows.push_back(Row{r.messageType, r.kindOfTime, r.timeType, NumericValue(r.eventText),
                               NumericValue(r.heatText), NumericValue(r.laneText),
                               NumericValue(r.lapText), r.laneTime, r.position});
        }
    }

    TempFolder folder;
    fs::path log;
    size_t messages = 0;
    std::vector<Row> rows;
};

struct Place {
    const char* name;
    fs::path base;
    int repetitions;
};

void Check(sqlite3* db, int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
    }
}

void BindText(sqlite3_stmt* insert, int index, const std::string& text) {
    sqlite3_bind_text64(insert, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

// Open, set up as the store does, insert every row in its own transaction, close.
void BareLoop(const fs::path& database, const std::vector<Row>& rows) {
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(database.c_str(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> closer(db, &sqlite3_close);
    Check(db, opened, "open");
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    Check(db,
          sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL", nullptr, nullptr,
                       nullptr),
          "pragmas");
    sqlite3_stmt* insert = nullptr;
    Check(db,
          sqlite3_prepare_v2(db,
                             "INSERT INTO Time_Record (message_type, Kind_of_time, time_type, "
                             "Event_number, Heat_number, Lane_number, current_lap, Lane_time, "
                             "Position) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                             -1, &insert, nullptr),
          "prepare");
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> finalizer(insert,
                                                                               &sqlite3_finalize);
    for (const Row& row : rows) {
        BindText(insert, 1, row.messageType);
        BindText(insert, 2, row.kindOfTime);
        BindText(insert, 3, row.timeType);
        sqlite3_bind_double(insert, 4, row.event);
        sqlite3_bind_double(insert, 5, row.heat);
        sqlite3_bind_double(insert, 6, row.lane);
        sqlite3_bind_double(insert, 7, row.lap);
        BindText(insert, 8, row.laneTime);
        BindText(insert, 9, row.position);
        Check(db, sqlite3_step(insert), "insert");
        sqlite3_reset(insert);
    }
}

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string LastLines(const fs::path& file) {
    std::ifstream in(file);
    std::string line, last;
    while (std::getline(in, line)) last = line;
    return last;
}

void RunBare(benchmark::State& state, const Workload& work, const fs::path& base) {
    for (auto _ : state) {
        const TempFolder folder(base);
        const fs::path database = folder.Path() / "results.db";
        CreateResultsDatabase(database);
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ProcessCpuSeconds();
        BareLoop(database, work.rows);
        const double cpu = ProcessCpuSeconds() - cpuStart;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["rows_per_s"] = static_cast<double>(work.rows.size()) / seconds;
        state.counters["cpu_s"] = cpu;
    }
}

void RunReplay(benchmark::State& state, const Workload& work, const fs::path& base) {
    for (auto _ : state) {
        const TempFolder folder(base);
        const fs::path database = folder.Path() / "results.db";
        CreateResultsDatabase(database);
        const fs::path boxes = folder.Path() / "boxes.txt";
        ChildProcess replay(
            {{ARES_CLI_PATH, "replay", "--db", database.string(), "--store", work.log.string()},
             {{"XDG_DATA_HOME", (folder.Path() / "data").string()}},
             ChildOutput::Null(),
             ChildOutput::ToFile(boxes)});
        const ChildExit exit = replay.Wait();
        if (!exit.ExitedWith(0)) {
            state.SkipWithError(("the replay failed: " + LastLines(boxes)).c_str());
            return;
        }
        const int64_t stored = ResultsReader(database).Rows();
        if (stored != static_cast<int64_t>(work.rows.size())) {
            state.SkipWithError(("the replay stored " + std::to_string(stored) + " rows, not " +
                                 std::to_string(work.rows.size()))
                                    .c_str());
            return;
        }
        state.SetIterationTime(exit.seconds);
        state.counters["rows_per_s"] = static_cast<double>(work.rows.size()) / exit.seconds;
        state.counters["cpu_s"] = exit.CpuSeconds();
    }
}

}  // namespace

int main(int argc, char** argv) {
    BenchOptions options;
    if (const auto status = InitializeBenchmarks(
            argc, argv, "a replay that stores its rows against a bare SQLite loop", &options)) {
        return *status;
    }

    const Workload work(options.quick ? 10000 : 100000);
    // On a disk every row waits for its fsync, whose time swings with whatever else the
    // machine's disk is doing: three runs each, in turns. On tmpfs the runs are short.
    const int diskRepetitions = options.quick ? 1 : 3;
    const int tmpfsRepetitions = options.quick ? 3 : 9;
    std::vector<Place> places;
    if (std::string(KindOfFileSystem(WorkBase())) == "tmpfs") {
        places.push_back({"tmpfs", WorkBase(), tmpfsRepetitions});
    } else {
        places.push_back({"disk", WorkBase(), diskRepetitions});
        places.push_back({"tmpfs", "/dev/shm", tmpfsRepetitions});
    }
    std::cout << "Meet: " << work.messages << " messages, " << work.rows.size()
              << " lane messages (rows); log " << fs::file_size(work.log) << " bytes; work folder "
              << WorkBase() << " (" << KindOfFileSystem(WorkBase()) << ")" << std::endl;

    // Registered in turns so that a slow spell of the machine hits both contenders alike.
    for (const Place& place : places) {
        for (int repetition = 0; repetition < place.repetitions; ++repetition) {
            for (const bool replay : {false, true}) {
                const std::string name = std::string(replay ? "replay/" : "bare/") + place.name;
                benchmark::RegisterBenchmark(name.c_str(),
                                             [&work, &place, replay](benchmark::State& state) {
                                                 if (replay) {
                                                     RunReplay(state, work, place.base);
                                                 } else {
                                                     RunBare(state, work, place.base);
                                                 }
                                             })
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kSecond);
            }
        }
    }
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const Place& place : places) {
        const std::string bare = std::string("bare/") + place.name;
        const std::string replay = std::string("replay/") + place.name;
        const bool onDisk = std::string(place.name) == "disk";
        // On the disk the time is what the operator waits for, fsyncs included. On tmpfs the
        // CPU time is compared: it is what the program adds. On a shared machine even CPU
        // time swings by a third from run to run (other guests share the caches and cores),
        // and a disturbance only ever adds to it: the least disturbed run of each contender
        // is compared, and the medians are shown beside.
        const std::string repetitions = std::to_string(place.repetitions);
        const std::string what =
            "replay of " + std::to_string(work.messages) + " messages / bare SQLite loop, " +
            (onDisk ? "disk, time" : "tmpfs, CPU time") +
            (place.repetitions > 1
                 ? (onDisk ? ", median of " : ", least of ") + repetitions + " runs each"
                 : std::string());
        const auto bareSeconds = reporter.MedianSeconds(bare);
        const auto replaySeconds = reporter.MedianSeconds(replay);
        const auto bareCpu = reporter.MedianCounter(bare, "cpu_s");
        const auto replayCpu = reporter.MedianCounter(replay, "cpu_s");
        const auto leastBareCpu = reporter.MinCounter(bare, "cpu_s");
        const auto leastReplayCpu = reporter.MinCounter(replay, "cpu_s");
        if (!bareSeconds || !replaySeconds || !bareCpu || !replayCpu) {
            PrintNotMeasured(what, reporter.WhyMissing(bareSeconds ? replay : bare));
            continue;
        }
        PrintFigure(what, onDisk ? *replaySeconds / *bareSeconds : *leastReplayCpu / *leastBareCpu,
                    "x", Limit::AtMost, 1.2);
        if (!onDisk) {
            PrintInfo("  the same, medians of the CPU times", *replayCpu / *bareCpu, "x");
            PrintInfo("  the same, medians by the clock", *replaySeconds / *bareSeconds, "x");
        }
        PrintInfo(std::string("  replay rows per second, ") + place.name,
                  static_cast<double>(work.rows.size()) / *replaySeconds, "rows/s");
        PrintInfo(std::string("  bare loop rows per second, ") + place.name,
                  static_cast<double>(work.rows.size()) / *bareSeconds, "rows/s");
    }
    return 0;
}
