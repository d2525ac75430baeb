// AppendTime through an ODBC connection file against a bare ODBC loop on the same driver (the
// SQLite ODBC driver, on the same database settings): one prepared INSERT with ten bound
// parameters, texts as UTF-16 as the store gives them, one committed row per iteration, in
// autocommit. Run on a disk folder and on tmpfs. Prints "odbc <folder>: layer/bare = X".
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/DriveMap.h"
#include "store/ResultsSchema.h"
#include "store/ResultsStore.h"
#include "support/BenchOptions.h"
#include "support/MedianReporter.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

fs::path BaseFolder(int64_t where) {
    return where == 0 ? fs::temp_directory_path() : fs::path("/dev/shm");
}

using ares::bench::TempFolder;

// The driver is named by its library, so no ODBC set-up of the machine is read or needed.
std::string ConnectionString(const fs::path& database) {
    return std::string("Driver=") + ARES_SQLITE_ODBC_DRIVER + ";Database=" + database.string();
}

ares::TimeRow Row() {
    return ares::TimeRow{"SWIM24", "\x08", "F", "T", 12, 3, 4, 2, "     1:02.37", " 1"};
}

void BM_OdbcLayerAppend(benchmark::State& state) {
    const TempFolder folder(BaseFolder(state.range(0)));
    const ares::DriveMap drives(folder.Path());
    ares::CreateResultsDatabase(drives.DriveC() / "results.db");
    std::ofstream(drives.DriveC() / "results.odbc")
        << ConnectionString(drives.DriveC() / "results.db") << '\n';
    ares::ResultsStore store(drives);
    store.Open("c:\\results.odbc");
    store.OpenTimeRecord();
    ares::TimeRow row = Row();
    for (auto _ : state) {
        row.lane = static_cast<double>(state.iterations() % 10);
        store.AppendTime(row);
    }
    store.Close();
    state.SetItemsProcessed(state.iterations());
}

void Check(SQLRETURN rc, const char* what) {
    if (!SQL_SUCCEEDED(rc)) throw std::runtime_error(std::string(what) + " failed");
}

void BM_OdbcBareInsert(benchmark::State& state) {
    const TempFolder folder(BaseFolder(state.range(0)));
    const fs::path file = folder.Path() / "results.db";
    ares::CreateResultsDatabase(file);
    SQLHENV environment = SQL_NULL_HENV;
    SQLHDBC connection = SQL_NULL_HDBC;
    SQLHSTMT insert = SQL_NULL_HSTMT;
    Check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment), "environment");
    Check(SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION,
                        reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
          "version");
    Check(SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection), "connection");
    std::string text = ConnectionString(file);
    Check(SQLDriverConnect(connection, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS,
                           nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
          "connect");
    Check(SQLAllocHandle(SQL_HANDLE_STMT, connection, &insert), "statement");
    std::string sql =
        "INSERT INTO Time_Record (Meet_code, message_type, Kind_of_time, time_type, "
        "Event_number, Heat_number, Lane_number, current_lap, Lane_time, Position) VALUES (?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?)";
    Check(SQLPrepare(insert, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS), "prepare");
    ares::TimeRow row = Row();
    const std::u16string texts[6] = {u"SWIM24", u"\x08", u"F", u"T", u"     1:02.37", u" 1"};
    const int textColumns[6] = {1, 2, 3, 4, 9, 10};
    SQLLEN lengths[10] = {};
    for (auto _ : state) {
        row.lane = static_cast<double>(state.iterations() % 10);
        for (int i = 0; i < 6; ++i) {
            lengths[textColumns[i] - 1] = static_cast<SQLLEN>(texts[i].size() * 2);
            SQLBindParameter(insert, static_cast<SQLUSMALLINT>(textColumns[i]), SQL_PARAM_INPUT,
                             SQL_C_WCHAR, SQL_WVARCHAR, texts[i].size(), 0,
                             const_cast<char16_t*>(texts[i].data()), lengths[textColumns[i] - 1],
                             &lengths[textColumns[i] - 1]);
        }
        double* numbers[4] = {&row.event, &row.heat, &row.lane, &row.lap};
        for (int i = 0; i < 4; ++i) {
            SQLBindParameter(insert, static_cast<SQLUSMALLINT>(5 + i), SQL_PARAM_INPUT,
                             SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, numbers[i], 0, &lengths[4 + i]);
        }
        Check(SQLExecute(insert), "insert");
    }
    SQLFreeHandle(SQL_HANDLE_STMT, insert);
    SQLDisconnect(connection);
    SQLFreeHandle(SQL_HANDLE_DBC, connection);
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_OdbcBareInsert)->Arg(0)->Arg(1)->Repetitions(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OdbcLayerAppend)->Arg(0)->Arg(1)->Repetitions(5)->Unit(benchmark::kMicrosecond);

void PrintRatios(const ares::bench::MedianReporter& reporter) {
    for (int64_t where : {0, 1}) {
        const std::string arg = "/" + std::to_string(where);
        const auto layer = reporter.MedianSeconds("BM_OdbcLayerAppend" + arg);
        const auto bare = reporter.MedianSeconds("BM_OdbcBareInsert" + arg);
        if (!layer || !bare) continue;
        std::printf("odbc %s: layer %.2f us/row, bare %.2f us/row, layer/bare = %.3f\n",
                    ares::bench::KindOfFileSystem(BaseFolder(where)), *layer * 1e6, *bare * 1e6,
                    *layer / *bare);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto status = ares::bench::InitializeBenchmarks(
            argc, argv, "the store through the SQLite ODBC driver against bare ODBC inserts")) {
        return *status;
    }
    ares::bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintRatios(reporter);
    return 0;
}
