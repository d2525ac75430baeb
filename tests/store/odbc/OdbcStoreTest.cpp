// The ODBC engine's own behaviour: reaching data sources and drivers, the heat clear through a
// procedure the driver lists, a connection the server drops, and init-db --odbc. What every
// engine does alike is in ResultsStoreTest.cpp, run on this engine too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../DatabaseCommandRun.h"
#include "../StoreTestSupport.h"
#include "../pg/PgTestServer.h"
#include "OdbcTestSetup.h"
#include "app/cli/CliCommands.h"
#include "store/PostgresSchema.h"
#include "store/ResultsSchema.h"
#include "store/ResultsStore.h"
#include "support/TempDriveMap.h"

namespace ares {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::AllFields;
using ::testing::HasSubstr;
using testing::LaneRow;
using ::testing::Not;
using testing::PgClient;
using testing::PgScratchSchema;
using testing::RunCommand;
using testing::StoreErrorOf;
using testing::TempDriveMap;

class OdbcStore : public ::testing::Test {
protected:
    void SetUp() override { testing::UseTestOdbcSetup(); }

    // A connection file c:\<name>.odbc holding the connection string.
    std::string ConnectionFile(const std::string& name, const std::string& connectionString) {
        map.WriteFile(name + ".odbc", connectionString + "\n");
        return "c:\\" + name + ".odbc";
    }

    TempDriveMap map;
};

TEST_F(OdbcStore, DataSourcesThatCannotBeReachedAreRefusedWithTheDriverManagersReason) {
    struct Case {
        const char* name;
        std::string connectionString;
        std::string reason;
    };
    for (const Case& c : {
             Case{"DriverNotInstalled", "Driver={No Such Driver};Database=/tmp/x.db",
                  "Can't open lib 'No Such Driver'"},
             Case{"DataSourceNotDefined", "DSN=no-such-meet", "IM002"},
             Case{"DriverLibraryMissing", "DSN=ares-test-missing-driver", "no-such-driver.so"},
         }) {
        SCOPED_TRACE(c.name);
        ResultsStore store(map.Drives());
        const std::string path = ConnectionFile(c.name, c.connectionString);
        const std::string error = StoreErrorOf([&] { store.Open(path); });
        EXPECT_THAT(error, HasSubstr("Cannot open the results database named by \"" + path));
        EXPECT_THAT(error, HasSubstr("the ODBC data source could not be reached"));
        EXPECT_THAT(error, HasSubstr(c.reason));
        EXPECT_FALSE(store.IsOpen());
    }
}

TEST_F(OdbcStore, ANamedDataSourceOpensTheDatabaseItsSettingsName) {
    const fs::path file = testing::OdbcTestFolder() / "dsn.db";
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
    CreateResultsDatabase(file);
    ResultsStore store(map.Drives());
    store.Open(ConnectionFile("named", "DSN=ares-test-sqlite"));
    store.OpenTimeRecord();
    store.AppendTime(LaneRow("Gen\xc3\xa8ve", 3, 1, 4));
    store.Close();
    EXPECT_EQ(AllFields(testing::ReadTimeRows(file)),
              AllFields({LaneRow("Gen\xc3\xa8ve", 3, 1, 4)}));
}

// SQLite's row numbers are 64-bit though its driver calls the key INTEGER: a heat clear
// deletes a row numbered past 32 bits by its whole number, never another row.
TEST_F(OdbcStore, HeatClearDeletesRowsByKeysPastThirtyTwoBits) {
    const fs::path file = map.C() / "wide.db";
    CreateResultsDatabase(file);
    testing::OtherConnection other(file);
    other.Exec(
        "INSERT INTO Time_Record (ID, Meet_code, Event_number, Heat_number) VALUES "
        "(705032705, 'M', 9, 9), (5000000001, 'M', 1, 1)");
    ResultsStore store(map.Drives());
    store.Open(ConnectionFile("wide", testing::SqliteOdbcConnectionString(file)));
    store.ClearHeatTimes(1, 1, "M"s);
    EXPECT_EQ(other.Count("SELECT count(*) FROM Time_Record WHERE ID = 5000000001"), 0);
    EXPECT_EQ(other.Count("SELECT count(*) FROM Time_Record WHERE ID = 705032705"), 1);
}

// A PostgreSQL server reached through psqlODBC, whose "Times for 1 event" is a function the
// driver lists as a procedure, as an Access file's saved parameter query is: no Stored_Query.
class OdbcProcedure : public OdbcStore {
protected:
    void SetUp() override {
        OdbcStore::SetUp();
        ARES_SKIP_WITHOUT_TEST_SERVER();
        schema.emplace();  // made only where there is a test server
        client.emplace(schema->ConnectionString());
        client->Exec(std::string(kPostgresResultsSchemaSql));
        client->Exec("DROP TABLE Stored_Query");
    }

    std::string ProcedureDatabase(const std::string& name,
                                  const std::string& applicationName = "ares-odbc-test") {
        // psqlODBC hands libpq the settings it has no key for (the scratch schema's search
        // path, a name to find the connection by).
        std::string connection = testing::PostgresOdbcConnectionString(schema->ConnectionString());
        connection.insert(connection.size() - 1, " application_name=" + applicationName);
        return ConnectionFile(name, connection);
    }

    void CreateFunction(const std::string& parameters, const std::string& body,
                        const std::string& language = "sql") {
        client->Exec("CREATE FUNCTION \"Times for 1 event\"(" + parameters +
                     ") RETURNS SETOF Time_Record LANGUAGE " + language + " AS $body$ " + body +
                     " $body$");
    }

    static std::vector<TimeRow> AllRows() {
        std::vector<TimeRow> rows;
        for (const char* meet : {"A", "B"}) {
            for (double heat : {1.0, 2.0}) {
                for (double lane : {1.0, 2.0}) rows.push_back(LaneRow(meet, 5, heat, lane));
            }
        }
        return rows;
    }

    std::optional<PgScratchSchema> schema;
    std::optional<PgClient> client;
};

// The parameters are found by name, whatever order the procedure declares them in; each row
// it returns is deleted by the table's key.
TEST_F(OdbcProcedure, DeletesExactlyTheHeatsRowsOfThisMeetWhateverTheParametersOrder) {
    struct Case {
        const char* name;
        std::string parameters;
        std::string body;
    };
    for (const Case& c : {
             Case{"DeclaredInOrder",
                  "\"Event number\" double precision, \"Heat number\" double precision, "
                  "\"Meet code\" text",
                  "SELECT * FROM Time_Record WHERE Event_number = $1 AND Heat_number = $2 AND "
                  "Meet_code = $3"},
             Case{"DeclaredInAnotherOrder",
                  "\"Meet code\" text, \"HEAT NUMBER\" double precision, \"Event number\" "
                  "double precision",
                  "SELECT * FROM Time_Record WHERE Event_number = $3 AND Heat_number = $2 AND "
                  "Meet_code = $1"},
         }) {
        SCOPED_TRACE(c.name);
        client->Exec("DROP FUNCTION IF EXISTS \"Times for 1 event\"; DELETE FROM Time_Record");
        CreateFunction(c.parameters, c.body);
        ResultsStore store(map.Drives());
        store.Open(ProcedureDatabase(c.name));
        store.OpenTimeRecord();
        for (const TimeRow& row : AllRows()) store.AppendTime(row);

        store.ClearHeatTimes(5, 2, "A"s);
        // The replay's clear sets no meet code: NULL, which matches no row.
        store.ClearHeatTimes(5, 1, std::nullopt);
        std::vector<TimeRow> kept;
        for (const TimeRow& row : AllRows()) {
            if (!(row.meetCode == "A" && row.heat == 2)) kept.push_back(row);
        }
        EXPECT_EQ(AllFields(client->TimeRows()), AllFields(kept));
        store.Close();
    }
}

TEST_F(OdbcProcedure, IsRefusedAtLoadWithoutAParameterOrWithoutTheRowsKeys) {
    struct Case {
        const char* name;
        std::string create;
        std::string error;
    };
    for (const Case& c : {
             Case{"WithoutMeetCode",
                  "CREATE FUNCTION \"Times for 1 event\"(\"Event number\" double precision, "
                  "\"Heat number\" double precision) RETURNS SETOF Time_Record LANGUAGE sql AS "
                  "'SELECT * FROM Time_Record WHERE Event_number = $1 AND Heat_number = $2'",
                  "it has no parameter [Meet code]"},
             Case{"ReturnsNothing",
                  "CREATE FUNCTION \"Times for 1 event\"(\"Event number\" double precision, "
                  "\"Heat number\" double precision, \"Meet code\" text) RETURNS void "
                  "LANGUAGE sql AS 'DELETE FROM Time_Record WHERE Event_number = $1'",
                  "it does not return the key id"},
             Case{"Missing", "SELECT 1", "driver lists no procedure of that name"},
         }) {
        SCOPED_TRACE(c.name);
        client->Exec("DROP FUNCTION IF EXISTS \"Times for 1 event\"");
        client->Exec(c.create);
        ResultsStore store(map.Drives());
        const std::string error = StoreErrorOf([&] { store.Open(ProcedureDatabase(c.name)); });
        EXPECT_THAT(error, HasSubstr("\"Times for 1 event\" cannot be used"));
        EXPECT_THAT(error, HasSubstr(c.error));
        EXPECT_FALSE(store.IsOpen());
    }
}

// Whatever the query itself changes is rolled back: only the rows it returns are deleted,
// each by its key.
TEST_F(OdbcProcedure, WhatTheQueryItselfChangesIsUndone) {
    CreateFunction(
        "\"Event number\" double precision, \"Heat number\" double precision, \"Meet code\" text",
        "BEGIN DELETE FROM Time_Record WHERE Meet_code = 'B'; RETURN QUERY SELECT * FROM "
        "Time_Record WHERE Event_number = \"Event number\" AND Heat_number = \"Heat number\" "
        "AND Meet_code = \"Meet code\"; END",
        "plpgsql");
    ResultsStore store(map.Drives());
    store.Open(ProcedureDatabase("undone"));
    store.OpenTimeRecord();
    for (const TimeRow& row : AllRows()) store.AppendTime(row);
    store.ClearHeatTimes(5, 1, "A"s);
    std::vector<TimeRow> kept;
    for (const TimeRow& row : AllRows()) {
        if (!(row.meetCode == "A" && row.heat == 1)) kept.push_back(row);
    }
    EXPECT_EQ(AllFields(client->TimeRows()), AllFields(kept));
}

// The server ends the connection (a restart, a network drop): the time being added is reported
// with the driver's reason and never sent again; the next go-online connects anew and nothing
// is doubled.
TEST_F(OdbcProcedure, ADroppedConnectionIsReportedNeverResentAndTheNextOpenConnectsAnew) {
    CreateFunction(
        "\"Event number\" double precision, \"Heat number\" double precision, \"Meet code\" text",
        "SELECT * FROM Time_Record WHERE Event_number = $1 AND Heat_number = $2 AND Meet_code = "
        "$3");
    ResultsStore store(map.Drives());
    store.Open(ProcedureDatabase("dropped", "ares-odbc-dropped"));
    store.OpenTimeRecord();
    store.AppendTime(LaneRow("A", 1, 1, 1));
    EXPECT_EQ(client->Count("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                            "WHERE application_name = 'ares-odbc-dropped'"),
              1);

    const std::string error = StoreErrorOf([&] { store.AppendTime(LaneRow("A", 1, 1, 2)); });
    EXPECT_THAT(error, HasSubstr("Cannot add a time to Time_Record"));
    // The driver's words for a lost connection: the server's own farewell here.
    EXPECT_THAT(error, HasSubstr("terminating connection due to administrator command"));

    store.OpenTimeRecord();  // what Go Online does to store again
    store.AppendTime(LaneRow("A", 1, 1, 3));
    EXPECT_EQ(AllFields(client->TimeRows()),
              AllFields({LaneRow("A", 1, 1, 1), LaneRow("A", 1, 1, 3)}));
    store.ClearHeatTimes(1, 1, "A"s);
    EXPECT_TRUE(client->TimeRows().empty());
}

// The heat clear is the first operation after the connection dropped: it connects anew, and
// the statements the table had prepared went with the old connection. The next time is
// prepared on the new connection, and the old statements are not freed a second time.
TEST_F(OdbcProcedure, AHeatClearConnectingAnewLeavesTheTableItsStatementsToPrepareAgain) {
    CreateFunction(
        "\"Event number\" double precision, \"Heat number\" double precision, \"Meet code\" text",
        "SELECT * FROM Time_Record WHERE Event_number = $1 AND Heat_number = $2 AND Meet_code = "
        "$3");
    ResultsStore store(map.Drives());
    store.Open(ProcedureDatabase("cleared", "ares-odbc-cleared"));
    store.OpenTimeRecord();
    store.AppendTime(LaneRow("A", 1, 1, 1));
    store.AppendTime(LaneRow("A", 2, 1, 1));
    EXPECT_EQ(client->Count("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                            "WHERE application_name = 'ares-odbc-cleared'"),
              1);
    // The first try finds the connection gone; the next connects anew.
    EXPECT_THAT(StoreErrorOf([&] { store.ClearHeatTimes(1, 1, "A"s); }),
                HasSubstr("terminating connection due to administrator command"));
    store.ClearHeatTimes(1, 1, "A"s);
    store.AppendTime(LaneRow("A", 1, 1, 2));
    EXPECT_EQ(AllFields(client->TimeRows()),
              AllFields({LaneRow("A", 2, 1, 1), LaneRow("A", 1, 1, 2)}));
    // Once more, and the table closed before it prepares anything again.
    client->Exec(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
        "application_name = 'ares-odbc-cleared'");
    StoreErrorOf([&] { store.ClearHeatTimes(2, 1, "A"s); });
    store.ClearHeatTimes(2, 1, "A"s);
    store.CloseTimeRecord();
    store.OpenTimeRecord();
    store.AppendTime(LaneRow("A", 2, 1, 2));
    EXPECT_EQ(AllFields(client->TimeRows()),
              AllFields({LaneRow("A", 1, 1, 2), LaneRow("A", 2, 1, 2)}));
}

class OdbcInitDb : public OdbcStore {};

TEST_F(OdbcInitDb, LaysTheTablesDownOnASqliteDataSourceAndNeverOverwrites) {
    const fs::path database = map.C() / "meet.db";
    const fs::path file = map.C() / "meet.odbc";
    const std::string connection = testing::SqliteOdbcConnectionString(database);

    const auto made = RunCommand("init-db", {file.string(), "--odbc", connection});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_THAT(made.out, HasSubstr("Created the results tables on the ODBC data source"));
    EXPECT_EQ(testing::ReadFile(file), connection + "\n");
    const auto checked = RunCommand("check-db", {file.string()});
    EXPECT_EQ(checked.status, 0) << checked.err;
    testing::OtherConnection reader(database);
    EXPECT_EQ(reader.Text("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(reader.Text("SELECT Sql FROM Stored_Query WHERE Name = 'Times for 1 event'"),
              std::string(kHeatQuerySql));

    // The same file again, and the same database under another file: both refused, the
    // existing file untouched and no new file left behind.
    const auto again = RunCommand("init-db", {file.string(), "--odbc", "DSN=other"});
    EXPECT_EQ(again.status, 1);
    EXPECT_THAT(again.err, HasSubstr("already exists"));
    EXPECT_EQ(testing::ReadFile(file), connection + "\n");
    const fs::path second = map.C() / "second.odbc";
    const auto twice = RunCommand("init-db", {second.string(), "--odbc", connection});
    EXPECT_EQ(twice.status, 1);
    EXPECT_THAT(twice.err, HasSubstr("already has a table Time_Record"));
    EXPECT_FALSE(fs::exists(second));
}

TEST_F(OdbcInitDb, RefusesWhatCannotBeAConnectionFileBeforeTouchingAnything) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string error;
    };
    const std::string file = (map.C() / "x.odbc").string();
    for (const Case& c : {
             Case{"Password", {file, "--odbc", "DSN=meet;PWD=s3cret"}, 1, "holds a password"},
             Case{"LibpqString",
                  {file, "--odbc", "host=x dbname=y"},
                  1,
                  "must be an ODBC connection string"},
             Case{"TwoLines",
                  {file, "--odbc", "DSN=meet\nDSN=other"},
                  1,
                  "must be an ODBC connection string"},
             Case{"BothKinds", {file, "--odbc", "DSN=meet", "--server", "host=x"}, 2, "excludes"},
             Case{"NoValue", {file, "--odbc"}, 2, "--odbc: 1 required"},
         }) {
        SCOPED_TRACE(c.name);
        const auto outcome = RunCommand("init-db", c.args);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_THAT(outcome.err, HasSubstr(c.error));
        EXPECT_THAT(outcome.err, Not(HasSubstr("s3cret")));
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST_F(OdbcInitDb, LaysTheTablesDownOnAPostgresqlServerThroughItsDriver) {
    ARES_SKIP_WITHOUT_TEST_SERVER();
    PgScratchSchema schema;
    const fs::path file = map.C() / "server.odbc";
    const auto made =
        RunCommand("init-db", {file.string(), "--odbc",
                               testing::PostgresOdbcConnectionString(schema.ConnectionString())});
    ASSERT_EQ(made.status, 0) << made.err;
    const auto checked = RunCommand("check-db", {file.string()});
    EXPECT_EQ(checked.status, 0) << checked.err;
    PgClient reader(schema.ConnectionString());
    EXPECT_EQ(reader.Text("SELECT sql FROM stored_query"), std::string(kHeatQuerySql));
}

}  // namespace
}  // namespace ares
