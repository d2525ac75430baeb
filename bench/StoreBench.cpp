// AppendTime through the store against a bare SQLite prepared INSERT of the same row, with
// the same journal and sync settings (WAL, synchronous FULL), one committed row per
// iteration. Run on a disk folder (each commit waits for fsync) and on tmpfs (fsync is free,
// so the figure shows what the layer itself costs). Prints "layer/bare = X" per folder.
//
// With ARES_TEST_PG set (a libpq connection string; tools/pg-test-cluster starts a server),
// the same against PostgreSQL: AppendTime through a connection file against a bare libpq
// prepared INSERT in autocommit with the same binary parameters, each in a schema of its own
// that is dropped afterwards. Run with synchronous_commit on (each commit waits for the
// server's WAL flush, as a meet runs) and off (the flush is not waited for, so the figure
// shows what the layer itself costs over the round trip).
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/DriveMap.h"
#include "store/PostgresSchema.h"
#include "store/ResultsSchema.h"
#include "store/ResultsStore.h"
#include "store/SqliteJournal.h"
#include "support/BenchOptions.h"

namespace {

namespace fs = std::filesystem;

// Folder 0 is on the disk of the temp folder, folder 1 on tmpfs.
fs::path BaseFolder(int64_t where) {
    return where == 0 ? fs::temp_directory_path() : fs::path("/dev/shm");
}

const char* FolderName(int64_t where) {
    return where == 0 ? "disk" : "tmpfs";
}

// A data home of its own, removed when the run ends.
class TempFolder {
public:
    explicit TempFolder(const fs::path& base) {
        std::string pattern = (base / "ares-store-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

ares::TimeRow Row() {
    // Built in place: assigning literals field by field trips a false GCC 12 -Wrestrict at -O3.
    return ares::TimeRow{"SWIM24", "\x08", "F", "T", 12, 3, 4, 2, "     1:02.37", " 1"};
}

void BM_LayerAppend(benchmark::State& state) {
    const TempFolder folder(BaseFolder(state.range(0)));
    const ares::DriveMap drives(folder.Path());
    ares::CreateResultsDatabase(drives.DriveC() / "results.db");
    ares::ResultsStore store(drives);
    store.Open("c:\\results.db");
    store.OpenTimeRecord();
    ares::TimeRow row = Row();
    for (auto _ : state) {
        row.lane = static_cast<double>(state.iterations() % 10);
        store.AppendTime(row);
    }
    store.Close();
    state.SetItemsProcessed(state.iterations());
}

void Check(sqlite3* db, int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
    }
}

void BindText(sqlite3_stmt* insert, int index, const std::string& text) {
    sqlite3_bind_text64(insert, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

void BM_BareInsert(benchmark::State& state) {
    const TempFolder folder(BaseFolder(state.range(0)));
    const fs::path file = folder.Path() / "results.db";
    ares::CreateResultsDatabase(file);
    sqlite3* db = nullptr;
    Check(db,
          sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr),
          "open");
    sqlite3_busy_timeout(db, ares::kBusyTimeoutMs);
    Check(db,
          sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL", nullptr, nullptr,
                       nullptr),
          "pragmas");
    sqlite3_stmt* insert = nullptr;
    Check(
        db,
        sqlite3_prepare_v2(db,
                           "INSERT INTO Time_Record (Meet_code, message_type, Kind_of_time, "
                           "time_type, Event_number, Heat_number, Lane_number, current_lap, "
                           "Lane_time, Position) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                           -1, &insert, nullptr),
        "prepare");
    ares::TimeRow row = Row();
    for (auto _ : state) {
        row.lane = static_cast<double>(state.iterations() % 10);
        BindText(insert, 1, *row.meetCode);
        BindText(insert, 2, row.messageType);
        BindText(insert, 3, row.kindOfTime);
        BindText(insert, 4, row.timeType);
        sqlite3_bind_double(insert, 5, row.event);
        sqlite3_bind_double(insert, 6, row.heat);
        sqlite3_bind_double(insert, 7, row.lane);
        sqlite3_bind_double(insert, 8, row.lap);
        BindText(insert, 9, row.laneTime);
        BindText(insert, 10, row.position);
        Check(db, sqlite3_step(insert), "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}

// Five repetitions each; the medians are compared.
BENCHMARK(BM_BareInsert)->Arg(0)->Arg(1)->Repetitions(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayerAppend)->Arg(0)->Arg(1)->Repetitions(5)->Unit(benchmark::kMicrosecond);

// --- PostgreSQL ---

std::string PgServer() {
    const char* server = std::getenv("ARES_TEST_PG");
    return server != nullptr ? server : "";
}

void PgCheck(PGconn* db, PGresult* result, const char* what) {
    const ExecStatusType status = PQresultStatus(result);
    const std::string message = PQresultErrorMessage(result);
    PQclear(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw std::runtime_error(std::string(what) + ": " + message + PQerrorMessage(db));
    }
}

const char* CommitName(int64_t synchronous) {
    return synchronous != 0 ? "synchronous commit" : "asynchronous commit";
}

// A schema of its own, first on the search path of its connection string; dropped at the end.
class PgSchema {
public:
    explicit PgSchema(int64_t synchronous) {
        m_name = "ares_bench_" + std::to_string(::getpid()) + "_" + std::to_string(++s_count);
        Run("CREATE SCHEMA " + m_name);
        m_connectionString = PgServer() + " options='-csearch_path=" + m_name +
                             " -csynchronous_commit=" + (synchronous != 0 ? "on" : "off") + "'";
    }
    ~PgSchema() {
        try {
            Run("DROP SCHEMA " + m_name + " CASCADE");
        } catch (const std::exception&) {
        }
    }
    const std::string& ConnectionString() const { return m_connectionString; }

private:
    static void Run(const std::string& sql) {
        PGconn* db = PQconnectdb(PgServer().c_str());
        PQsetNoticeProcessor(
            db, [](void*, const char*) {}, nullptr);
        PgCheck(db, PQexec(db, sql.c_str()), "schema");
        PQfinish(db);
    }

    static inline int s_count = 0;
    std::string m_name;
    std::string m_connectionString;
};

void BM_PgLayerAppend(benchmark::State& state) {
    const TempFolder folder(fs::temp_directory_path());
    const ares::DriveMap drives(folder.Path());
    const PgSchema schema(state.range(0));
    ares::CreatePostgresResultsDatabase(drives.DriveC() / "results.pg", schema.ConnectionString());
    ares::ResultsStore store(drives);
    store.Open("c:\\results.pg");
    store.OpenTimeRecord();
    ares::TimeRow row = Row();
    for (auto _ : state) {
        row.lane = static_cast<double>(state.iterations() % 10);
        store.AppendTime(row);
    }
    store.Close();
    state.SetItemsProcessed(state.iterations());
}

std::string Float8(double value) {
    uint64_t bits = std::bit_cast<uint64_t>(value);
    std::string bytes(8, '\0');
    for (int i = 7; i >= 0; --i, bits >>= 8)
        bytes[static_cast<size_t>(i)] = static_cast<char>(bits);
    return bytes;
}

void BM_PgBareInsert(benchmark::State& state) {
    const TempFolder folder(fs::temp_directory_path());
    const PgSchema schema(state.range(0));
    ares::CreatePostgresResultsDatabase(folder.Path() / "results.pg", schema.ConnectionString());
    PGconn* db = PQconnectdb(schema.ConnectionString().c_str());
    if (PQstatus(db) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(db));
    const Oid text = 25;
    const Oid float8 = 701;
    const Oid types[] = {text, text, text, text, float8, float8, float8, float8, text, text};
    PgCheck(db,
            PQprepare(db, "insert",
                      "INSERT INTO Time_Record (Meet_code, message_type, Kind_of_time, time_type, "
                      "Event_number, Heat_number, Lane_number, current_lap, Lane_time, Position) "
                      "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)",
                      10, types),
            "prepare");
    ares::TimeRow row = Row();
    const int formats[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    for (auto _ : state) {
        row.lane = static_cast<double>(state.iterations() % 10);
        const std::string numbers[4] = {Float8(row.event), Float8(row.heat), Float8(row.lane),
                                        Float8(row.lap)};
        const char* values[10] = {row.meetCode->data(),  row.messageType.data(),
                                  row.kindOfTime.data(), row.timeType.data(),
                                  numbers[0].data(),     numbers[1].data(),
                                  numbers[2].data(),     numbers[3].data(),
                                  row.laneTime.data(),   row.position.data()};
        const int lengths[10] = {static_cast<int>(row.meetCode->size()),
                                 static_cast<int>(row.messageType.size()),
                                 static_cast<int>(row.kindOfTime.size()),
                                 static_cast<int>(row.timeType.size()),
                                 8,
                                 8,
                                 8,
                                 8,
                                 static_cast<int>(row.laneTime.size()),
                                 static_cast<int>(row.position.size())};
        PgCheck(db, PQexecPrepared(db, "insert", 10, values, lengths, formats, 0), "insert");
    }
    PQfinish(db);
    state.SetItemsProcessed(state.iterations());
}

// The console report, keeping each median per row for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                m_medians[run.run_name.function_name + "/" + run.run_name.args] =
                    run.GetAdjustedRealTime();
            }
        }
    }

    void PrintRatios() const {
        for (int64_t synchronous : {1, 0}) {
            const std::string arg = std::to_string(synchronous);
            const auto layer = m_medians.find("BM_PgLayerAppend/" + arg);
            const auto bare = m_medians.find("BM_PgBareInsert/" + arg);
            if (layer == m_medians.end() || bare == m_medians.end()) continue;
            std::printf(
                "postgres, %s: layer %.2f us/row (%.0f rows/s), bare %.2f us/row, "
                "layer/bare = %.3f\n",
                CommitName(synchronous), layer->second, 1e6 / layer->second, bare->second,
                layer->second / bare->second);
        }
        for (int64_t where : {0, 1}) {
            const std::string arg = std::to_string(where);
            const auto layer = m_medians.find("BM_LayerAppend/" + arg);
            const auto bare = m_medians.find("BM_BareInsert/" + arg);
            if (layer == m_medians.end() || bare == m_medians.end()) continue;
            std::printf("%-5s: layer %.2f us/row, bare %.2f us/row, layer/bare = %.3f\n",
                        FolderName(where), layer->second, bare->second,
                        layer->second / bare->second);
        }
    }

private:
    std::map<std::string, double> m_medians;
};

}  // namespace

int main(int argc, char** argv) {
    if (const auto status = ares::bench::InitializeBenchmarks(
            argc, argv, "the store's AppendTime against bare inserts, SQLite and PostgreSQL")) {
        return *status;
    }
    if (!PgServer().empty()) {
        // Real time: the time goes in waiting for the server, not on this process's CPU.
        for (const auto& [name, function] : {std::pair{"BM_PgBareInsert", &BM_PgBareInsert},
                                             std::pair{"BM_PgLayerAppend", &BM_PgLayerAppend}}) {
            benchmark::RegisterBenchmark(name, function)
                ->Arg(1)
                ->Arg(0)
                ->Repetitions(5)
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
        }
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintRatios();
    return 0;
}
