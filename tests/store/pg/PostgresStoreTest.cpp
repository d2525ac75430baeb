// What the store does on a PostgreSQL server alone, through a connection file; what it does
// alike on both engines is in ../ResultsStoreTest.cpp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../ResultsStoreFixture.h"
#include "../StoreTestSupport.h"
#include "PgTestServer.h"
#include "PostgresTestDatabase.h"

namespace ares {
namespace {

using namespace std::string_literals;
using testing::AllFields;
using ::testing::HasSubstr;
using testing::LaneRow;
using testing::PgClient;
using testing::PostgresTestDatabase;
using testing::StoreErrorOf;

// A results database made on the test server as init-db --server makes it, in a schema of
// its own, with its connection file at c:\results.pg.
class PgStoreTest : public testing::ResultsStoreFixture<PostgresTestDatabase> {};

// The sessions of the store on the server, told apart by the name the connection file gives.
long long SessionsNamed(PostgresTestDatabase& database, const std::string& name) {
    return database.Count("SELECT count(*) FROM pg_stat_activity WHERE application_name = '" +
                          name + "'");
}

// The store holds one session while the database is open and ends it at "End".
TEST_F(PgStoreTest, ClosingTheDatabaseLeavesNoSessionOfTheProgramOnTheServer) {
    const std::string name = m_database->Schema().Name();
    std::ofstream(m_database->HostPath(), std::ios::trunc)
        << testing::WithSetting(m_database->Schema().ConnectionString(), "application_name", name)
        << "\n";
    OpenForCapture();
    EXPECT_EQ(SessionsNamed(*m_database, name), 1);
    m_store.AppendTime(LaneRow("M1", 1, 1, 1));
    m_store.Close();
    // Once its server process has gone, no session of the program is left on the server.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (SessionsNamed(*m_database, name) > 0 && std::chrono::steady_clock::now() < deadline) {
        ::poll(nullptr, 0, 10);
    }
    EXPECT_EQ(SessionsNamed(*m_database, name), 0);
    EXPECT_EQ(AllFields(Rows()), AllFields({LaneRow("M1", 1, 1, 1)}));
}

// The server reads a stored query's SQL further than SQLite does: a statement inside a WITH,
// a $n parameter of its own, a second statement. Each is refused and changes nothing, and
// nothing is left open on the connection.
TEST_F(PgStoreTest, HeatQueriesTheServerWouldRunOtherwiseAreRefusedAndChangeNothing) {
    OpenForCapture();
    for (double lane : {1.0, 2.0}) m_store.AppendTime(LaneRow("A", 5, 1, lane));
    const auto before = AllFields(Rows());
    for (const auto& [sql, error] : {
             std::pair{"WITH gone AS (DELETE FROM Time_Record RETURNING ID) SELECT ID FROM gone "
                       "WHERE [Meet code] = 'x' AND [Event number] = 1 AND [Heat number] = 1",
                       "changes the database"},
             std::pair{"SELECT * FROM Time_Record WHERE Meet_code = [Meet code] AND Event_number "
                       "= [Event number] AND Heat_number = [Heat number] OR ID = $1",
                       "a $n parameter"},
             std::pair{"SELECT * FROM Time_Record WHERE Meet_code = [Meet code]; DELETE FROM "
                       "Time_Record WHERE [Event number] = [Heat number]",
                       "cannot insert multiple commands"},
         }) {
        m_database->SetHeatQuery(sql);
        const std::string refused = StoreErrorOf([&] { m_store.ClearHeatTimes(5, 1, "A"s); });
        EXPECT_THAT(refused, HasSubstr("Times for 1 event")) << error;
        EXPECT_THAT(refused, HasSubstr(error));
        EXPECT_EQ(AllFields(Rows()), before) << error;
    }
    m_store.AppendTime(LaneRow("A", 9, 9, 9));
    EXPECT_EQ(m_database->Count("SELECT count(*) FROM Time_Record WHERE Event_number = 9"), 1);
}

// What is wrong with a database or a connection file is found at load, with its reason: faults
// in the server's own terms, and connection files that are no use. The faults both engines
// refuse alike are in ../ResultsStoreTest.cpp.
struct PgRefusal {
    std::string name;
    std::string sql;          // run in the fresh schema after init-db, when not empty
    std::string fileContent;  // replaces the connection file, when not empty
    std::string error;
};

void PrintTo(const PgRefusal& c, std::ostream* out) {
    *out << c.name;
}

class PgOpenRefusals : public PgStoreTest, public ::testing::WithParamInterface<PgRefusal> {};

TEST_P(PgOpenRefusals, AreReportedAtOpenWithTheirReason) {
    const PgRefusal& c = GetParam();
    if (!c.sql.empty()) m_database->Exec(c.sql);
    if (!c.fileContent.empty()) {
        std::ofstream(m_database->HostPath(), std::ios::trunc) << c.fileContent;
    }
    const std::string error = StoreErrorOf([&] { m_store.Open(m_database->WindowsPath()); });
    EXPECT_THAT(error, HasSubstr(c.error));
    EXPECT_THAT(error, HasSubstr(m_database->WindowsPath()));
    EXPECT_FALSE(m_store.IsOpen());
}

// init-db's Time_Record made again with one part of its definition changed.
std::string TableWith(const std::string& from, const std::string& to) {
    std::string columns = PostgresTestDatabase::kTimeRecordColumns;
    columns.replace(columns.find(from), from.size(), to);
    return "DROP TABLE Time_Record; CREATE TABLE Time_Record (" + columns + ")";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PgOpenRefusals,
    ::testing::Values(
        // A double can be neither given to money nor compared with it in the heat's query.
        PgRefusal{"NumberColumnAsMoney", TableWith("Heat_number float8", "Heat_number money"), "",
                  "heat_number is declared money; it must be a number type (smallint, integer, "
                  "bigint, real, double precision or numeric)"},
        PgRefusal{"TextColumnAsNumber", TableWith("Position TEXT", "Position integer"), "",
                  "position is declared integer; it must be a text column"},
        PgRefusal{"TooNarrow", TableWith("Lane_time TEXT", "Lane_time varchar(8)"), "",
                  "lane_time is declared character varying(8); it must hold 12 characters"},
        PgRefusal{"KeyNotInteger",
                  TableWith("ID serial PRIMARY KEY", "ID text PRIMARY KEY DEFAULT 'x'"), "",
                  "no integer primary key"},
        PgRefusal{"KeyWithoutDefault", TableWith("ID serial PRIMARY KEY", "ID integer PRIMARY KEY"),
                  "", "key column id has no default"},
        PgRefusal{"PasswordInTheFile", "", "host=127.0.0.1 password=secret dbname=x\n",
                  "it holds a password"},
        PgRefusal{"PasswordInTheUri", "", "postgresql://ares:secret@127.0.0.1/x\n",
                  "it holds a password"},
        PgRefusal{"MistypedKeyword", "", "hots=127.0.0.1 dbname=x\n",
                  "invalid connection option \"hots\""},
        // Port 1 on the loopback address: nothing listens there.
        PgRefusal{"NoServer", "", "host=127.0.0.1 port=1 dbname=x connect_timeout=2\n",
                  "Connection refused"}),
    [](const ::testing::TestParamInfo<PgRefusal>& info) { return info.param.name; });

}  // namespace
}  // namespace ares
