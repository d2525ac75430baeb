// ares-capture-cli with ODBC on both sides of the results: capturing into a database reached
// through an ODBC driver, and the meet software's road to a PostgreSQL server, an ODBC client
// reading Time_Record while the capture writes it (as an Access linked table reads it).
#include <gtest/gtest.h>
#include <iconv.h>
#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../pg/PgTestServer.h"
#include "OdbcTestSetup.h"
#include "app/simulator/ComPortLink.h"
#include "app/simulator/MeetGenerator.h"
#include "platform/PseudoTerminal.h"
#include "store/PostgresSchema.h"
#include "support/CaptureProcess.h"
#include "support/ResultsRows.h"
#include "support/TempDriveMap.h"

namespace ares {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::RowOf;
using testing::StoredRow;

std::vector<StoredRow> RowsKept(const simulator::Meet& meet, const std::string& meetCode) {
    std::vector<StoredRow> rows;
    for (const auto& result : meet.stream.RowsKept()) rows.push_back(RowOf(result, meetCode));
    return rows;
}

TEST(OdbcCaptureEndToEnd, InitDbOnAnOdbcDataSourceThenCaptureStoresTheMeetsRowsExactly) {
    testing::UseTestOdbcSetup();  // inherited by the child processes
    testing::TempDriveMap map;
    const fs::path database = map.DataHome() / "meet.db";
    const fs::path connectionFile = map.DataHome() / "meet.odbc";
    ChildProcess init({ARES_CLI, "init-db", connectionFile.string(), "--odbc",
                       testing::SqliteOdbcConnectionString(database)});
    ASSERT_EQ(init.Wait(), 0);

    PseudoTerminal console;
    simulator::ComPortLink com5(map.Drives(), 5, console.SlavePath());
    // Heats swum again leave their first start's times to be cleared by "Times for 1 event".
    const auto meet = simulator::GenerateMeet({20261210, 3, simulator::LineNoise::Realistic});
    ASSERT_GT(meet.heatsSwumAgain + meet.heatsSentAgain, 0) << "a meet with heat clears";
    ChildProcess capture({ARES_CLI, "capture", "--db", connectionFile.string(), "--meet", "ODBC",
                          "--port", "5", "--store"});
    ASSERT_TRUE(capture.Started());
    testing::SendInRandomChunks(console, meet.stream.Bytes());
    ASSERT_EQ(capture.Terminate(), 0);

    const std::vector<StoredRow> expected = RowsKept(meet, "ODBC");
    ASSERT_LT(expected.size(), meet.stream.ExpectedRows().size()) << "some rows were cleared";
    const auto stored = testing::ReadStoredRows(database);
    ASSERT_EQ(stored.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(stored[i], expected[i]) << "row " << i;
}

// UTF-16 from the driver as UTF-8, through the C library's converter rather than the
// program's own.
std::string Utf8Of(const std::u16string& text) {
    iconv_t converter = iconv_open("UTF-8", "UTF-16LE");
    std::string out(text.size() * 4, '\0');
    char* in = const_cast<char*>(reinterpret_cast<const char*>(text.data()));
    size_t inLeft = text.size() * 2;
    char* to = out.data();
    size_t outLeft = out.size();
    const size_t done = iconv(converter, &in, &inLeft, &to, &outLeft);
    iconv_close(converter);
    if (done == size_t(-1)) throw std::runtime_error("not UTF-16");
    out.resize(out.size() - outLeft);
    return out;
}

// The meet software's side: an ODBC client of its own on Time_Record, with raw ODBC calls.
class OdbcReader {
public:
    explicit OdbcReader(const std::string& connectionString) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_environment);
        SQLSetEnvAttr(m_environment, SQL_ATTR_ODBC_VERSION,
                      reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_environment, &m_connection);
        std::string text = connectionString;
        if (!SQL_SUCCEEDED(SQLDriverConnect(m_connection, nullptr,
                                            reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS,
                                            nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))) {
            throw std::runtime_error("the reader could not connect");
        }
    }
    ~OdbcReader() {
        SQLDisconnect(m_connection);
        SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
        SQLFreeHandle(SQL_HANDLE_ENV, m_environment);
    }

    // Every row by its key, as one SELECT sees the table.
    std::map<long long, StoredRow> Rows() {
        SQLHSTMT statement = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, m_connection, &statement);
        std::string sql =
            "SELECT ID, Meet_code, message_type, Kind_of_time, time_type, Event_number, "
            "Heat_number, Lane_number, current_lap, Lane_time, Position FROM Time_Record";
        if (!SQL_SUCCEEDED(
                SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS))) {
            SQLFreeHandle(SQL_HANDLE_STMT, statement);
            throw std::runtime_error("the reader's SELECT failed");
        }
        std::map<long long, StoredRow> rows;
        while (SQL_SUCCEEDED(SQLFetch(statement))) {
            SQLBIGINT key = 0;
            SQLLEN indicator = 0;
            SQLGetData(statement, 1, SQL_C_SBIGINT, &key, 0, &indicator);
            StoredRow row;
            row.meetCode = Text(statement, 2);
            row.messageType = Text(statement, 3).value_or("(NULL)");
            row.kindOfTime = Text(statement, 4).value_or("(NULL)");
            row.timeType = Text(statement, 5).value_or("(NULL)");
            row.event = Number(statement, 6);
            row.heat = Number(statement, 7);
            row.lane = Number(statement, 8);
            row.lap = Number(statement, 9);
            row.laneTime = Text(statement, 10).value_or("(NULL)");
            row.position = Text(statement, 11).value_or("(NULL)");
            rows[key] = row;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
        return rows;
    }

private:
    static std::optional<std::string> Text(SQLHSTMT statement, SQLUSMALLINT column) {
        char16_t buffer[256] = {};
        SQLLEN indicator = 0;
        SQLGetData(statement, column, SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
        if (indicator == SQL_NULL_DATA) return std::nullopt;
        return Utf8Of(std::u16string(buffer, static_cast<size_t>(indicator) / 2));
    }
    static double Number(SQLHSTMT statement, SQLUSMALLINT column) {
        double value = 0;
        SQLLEN indicator = 0;
        SQLGetData(statement, column, SQL_C_DOUBLE, &value, 0, &indicator);
        return value;
    }

    SQLHENV m_environment = SQL_NULL_HENV;
    SQLHDBC m_connection = SQL_NULL_HDBC;
};

// The capture writes the server through libpq; the meet software reads Time_Record through
// psqlODBC while it does. Every row it ever sees keeps its content, no time is seen twice, and
// at the end it sees exactly the meet's rows, the meet code with its accented letter intact.
TEST(OdbcCaptureEndToEnd, AnOdbcReaderOnTheServerSeesEveryCapturedRowOnceWithItsTexts) {
    ARES_SKIP_WITHOUT_TEST_SERVER();
    testing::UseTestOdbcSetup();
    testing::TempDriveMap map;
    testing::PgScratchSchema schema;
    const fs::path connectionFile = map.DataHome() / "server.pg";
    CreatePostgresResultsDatabase(connectionFile, schema.ConnectionString());

    PseudoTerminal console;
    simulator::ComPortLink com6(map.Drives(), 6, console.SlavePath());
    const auto meet = simulator::GenerateMeet({20261242, 3});
    const std::string meetCode = "Gen\xc3\xa8ve";  // Genève
    ChildProcess capture({ARES_CLI, "capture", "--db", connectionFile.string(), "--meet", meetCode,
                          "--port", "6", "--store"});
    ASSERT_TRUE(capture.Started());

    OdbcReader reader(testing::PostgresOdbcConnectionString(schema.ConnectionString()));
    std::map<long long, StoredRow> seen;
    std::vector<std::string> faults;
    std::atomic<bool> sending = true;
    int reads = 0;
    std::thread meetSoftware([&] {
        while (sending) {
            for (const auto& [key, row] : reader.Rows()) {
                const auto [it, added] = seen.emplace(key, row);
                if (!added && !(it->second == row)) faults.push_back("row " + std::to_string(key));
            }
            ++reads;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    testing::SendInRandomChunks(console, meet.stream.Bytes());
    sending = false;
    meetSoftware.join();
    ASSERT_EQ(capture.Terminate(), 0);

    EXPECT_TRUE(faults.empty()) << faults.size() << " rows changed under the reader, first "
                                << faults.front();
    EXPECT_GT(reads, 10);
    const std::vector<StoredRow> expected = RowsKept(meet, meetCode);
    std::vector<StoredRow> atTheEnd;
    for (const auto& [key, row] : reader.Rows()) atTheEnd.push_back(row);
    ASSERT_EQ(atTheEnd.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(atTheEnd[i], expected[i]) << "row " << i;
    }
    // Rows seen while capture ran and gone at the end are only those of heats started again.
    EXPECT_LE(seen.size(), meet.stream.ExpectedRows().size());
    EXPECT_GE(seen.size(), expected.size());
}

}  // namespace
}  // namespace ares
