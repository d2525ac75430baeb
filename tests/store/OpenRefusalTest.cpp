// Opening a SQLite file that capture could not use.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "StoreTestSupport.h"
#include "store/ResultsSchema.h"
#include "store/ResultsStore.h"
#include "support/TempDriveMap.h"

namespace ares {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using ::testing::HasSubstr;
using testing::LaneRow;
using testing::OtherConnection;
using testing::TempDriveMap;

// Time_Record as init-db lays it down, for variants that change one column.
const std::string kColumns =
    "ID INTEGER PRIMARY KEY, Meet_code TEXT, message_type TEXT, Kind_of_time TEXT, time_type "
    "TEXT, Event_number REAL, Heat_number REAL, Lane_number REAL, current_lap REAL, Lane_time "
    "TEXT, Position TEXT";

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

// A results database made by init-db, then changed by the given SQL.
std::function<void(const fs::path&)> InitDbThen(const std::string& sql) {
    return [sql](const fs::path& file) {
        CreateResultsDatabase(file);
        if (!sql.empty()) OtherConnection(file).Exec(sql);
    };
}

std::function<void(const fs::path&)> WithTimeRecord(const std::string& columns) {
    return InitDbThen("DROP TABLE Time_Record; CREATE TABLE Time_Record (" + columns + ")");
}

std::function<void(const fs::path&)> WithHeatQuery(const std::string& sql) {
    return [sql](const fs::path& file) {
        CreateResultsDatabase(file);
        OtherConnection(file).SetQuerySql(std::string(kHeatQueryName), sql);
    };
}

std::function<void(const fs::path&)> WithBytes(const std::string& bytes) {
    return [bytes](const fs::path& file) { std::ofstream(file, std::ios::binary) << bytes; };
}

struct RefusalCase {
    const char* name;
    std::function<void(const fs::path&)> make;  // lays out what is at c:\results.db
    std::string error;                          // part of the error text
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class OpenRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(OpenRefusals, AreReportedAtOpenWithTheirReason) {
    TempDriveMap map;
    const fs::path host = map.C() / "results.db";
    if (GetParam().make) GetParam().make(host);
    ResultsStore store(map.Drives());
    std::string error = "(no StoreError)";
    try {
        store.Open("c:\\results.db");
    } catch (const StoreError& e) {
        error = e.what();
    }
    EXPECT_THAT(error, HasSubstr(GetParam().error));
    EXPECT_THAT(error, HasSubstr("results.db"));  // names the file
    EXPECT_FALSE(store.IsOpen());
    // Opening never creates a database.
    if (!GetParam().make) {
        EXPECT_FALSE(fs::exists(host));
    }
}

// Files that are no SQLite results database, and faults in SQLite's own terms; the faults both
// engines refuse alike are in ResultsStoreTest.cpp.
const std::string kSqliteHeader("SQLite format 3\0", 16);
const std::string kJetHeader = "\x00\x01\x00\x00Standard Jet DB\x00\x01\x00\x00\x00"s;
const std::string kAceHeader = "\x00\x01\x00\x00Standard ACE DB\x00\x02\x00\x00\x00"s;

INSTANTIATE_TEST_SUITE_P(
    Table, OpenRefusals,
    ::testing::Values(
        RefusalCase{"missing", nullptr, "Could not find file \"c:\\results.db\""},
        RefusalCase{"folder", [](const fs::path& f) { fs::create_directory(f); }, "is a folder"},
        RefusalCase{"empty", WithBytes(""), "is empty"},
        RefusalCase{"text", WithBytes("Event 5 heat 2\r\n"), "not a SQLite database file"},
        RefusalCase{"jet", WithBytes(kJetHeader + std::string(2000, '\0')),
                    "Microsoft Access (Jet, .mdb) database; Access files are not supported on "
                    "this platform"},
        RefusalCase{"ace", WithBytes(kAceHeader + std::string(2000, '\0')),
                    "Microsoft Access (ACE, .accdb) database; Access files are not supported"},
        RefusalCase{"sqliteHeaderOnly", WithBytes(kSqliteHeader + std::string(5000, '\xab')),
                    "Cannot open the results database"},
        RefusalCase{"textColumnNumeric",
                    WithTimeRecord(Replaced(kColumns, "Position TEXT", "Position INTEGER")),
                    "Position is declared INTEGER; it must be a text column (TEXT, CHAR or "
                    "VARCHAR)"},
        RefusalCase{
            "numberColumnText",
            WithTimeRecord(Replaced(kColumns, "current_lap REAL", "current_lap VARCHAR(3)")),
            "current_lap is declared VARCHAR(3); it must be a column of a number type"},
        RefusalCase{"noIntegerKey",
                    WithTimeRecord(Replaced(kColumns, "ID INTEGER PRIMARY KEY, ", "")),
                    "no INTEGER PRIMARY KEY"},
        RefusalCase{"queryWithOtherParameterForm",
                    WithHeatQuery("SELECT * FROM Time_Record WHERE Event_number = [Event number] "
                                  "AND Heat_number = :heat AND Meet_code = [Meet code]"),
                    "parameters must be written as [Name]"},
        RefusalCase{"queryUnterminatedText",
                    WithHeatQuery("SELECT * FROM Time_Record WHERE Meet_code = 'x [Meet code]"),
                    "unterminated quoted text at character 45"},
        RefusalCase{"queryTwoStatements",
                    WithHeatQuery("SELECT * FROM Time_Record WHERE Event_number = [Event number] "
                                  "AND Heat_number = [Heat number] AND Meet_code = [Meet code]; "
                                  "DELETE FROM Time_Record"),
                    "more than one statement"},
        RefusalCase{"querySyntax", WithHeatQuery("SELEKT * FROM Time_Record"), "syntax error"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(OpenResultsDb, PathThatNamesNoPlaceIsNotFound) {
    TempDriveMap map;
    ResultsStore store(map.Drives());
    for (const char* path : {"q:\\results.db", "", "c:\\a?.db", "\\\\server\\share\\x.db"}) {
        try {
            store.Open(path);
            ADD_FAILURE() << path << " opened";
        } catch (const StoreError& e) {
            EXPECT_THAT(e.what(), HasSubstr("Could not find file \""s + path + "\""));
        }
    }
}

TEST(OpenResultsDb, AcceptsADatabaseOfAnotherMakerWithTheSameMeaning) {
    TempDriveMap map;
    const fs::path host = map.C() / "meet" / "other.db";
    fs::create_directories(host.parent_path());
    {
        // Declared widths, names in another case, another key name, its own query text and
        // parameters named in another case.
        CreateResultsDatabase(host);
        OtherConnection other(host);
        other.Exec(
            "DROP TABLE Time_Record; CREATE TABLE time_record (RecNo INTEGER PRIMARY KEY "
            "AUTOINCREMENT, MEET_CODE VARCHAR(10), message_type CHAR(1), Kind_of_time CHAR(1), "
            "time_type CHAR(1), Event_number DOUBLE, Heat_number FLOAT, Lane_number NUMERIC, "
            "current_lap INTEGER, Lane_time VARCHAR(12), Position VARCHAR(2), Note TEXT)");
        other.SetQuerySql(std::string(kHeatQueryName),
                          "-- the heat's times [not a parameter]\n"
                          "SELECT t.*, '[x]' AS \"odd [name]\" FROM time_record AS t "
                          "WHERE t.event_number = [EVENT NUMBER] AND t.heat_number = [heat "
                          "number] /* [nor this] */ AND t.meet_code = [Meet code];");
    }
    ResultsStore store(map.Drives());
    store.Open("C:\\meet\\other.db");
    store.OpenTimeRecord();
    store.AppendTime(LaneRow("A", 5, 2, 1));
    store.AppendTime(LaneRow("A", 5, 3, 1));
    store.ClearHeatTimes(5, 2, "A"s);
    const auto rows = testing::ReadTimeRows(host);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].heat, 3);
}

}  // namespace
}  // namespace ares
