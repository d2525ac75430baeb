// The store's operations on a PostgreSQL server, through a connection file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "../StoreTestSupport.h"
#include "PgTestServer.h"
#include "store/PostgresSchema.h"
#include "store/ResultsSchema.h"
#include "store/ResultsStore.h"
#include "support/TempDriveMap.h"

namespace ares {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::AllFields;
using testing::Fields;
using ::testing::HasSubstr;
using testing::LaneRow;
using testing::PgClient;
using testing::PgScratchSchema;
using testing::TempDriveMap;

std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const StoreError& error) {
        return error.what();
    }
    return "(no StoreError)";
}

// A results database made on the test server as init-db --server makes it, in a schema of
// its own, with its connection file at c:\results.pg.
class PgStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ARES_SKIP_WITHOUT_TEST_SERVER();
        m_schema.emplace();
        CreatePostgresResultsDatabase(m_file, m_schema->ConnectionString());
        m_client.emplace(m_schema->ConnectionString());
    }

    void OpenForCapture() {
        m_store.Open(kWindowsPath);
        m_store.OpenTimeRecord();
    }

    std::vector<TimeRow> Rows() { return m_client->TimeRows(); }

    static constexpr const char* kWindowsPath = "c:\\results.pg";
    TempDriveMap m_map;
    fs::path m_file = m_map.C() / "results.pg";
    std::optional<PgScratchSchema> m_schema;
    std::optional<PgClient> m_client;
    // Declared last, so that its connection goes before the schema is dropped.
    ResultsStore m_store{m_map.Drives()};
};

// The sessions of the store on the server, told apart by the name the connection file gives.
long long SessionsNamed(PgClient& client, const std::string& name) {
    return client.Count("SELECT count(*) FROM pg_stat_activity WHERE application_name = '" + name +
                        "'");
}

TEST_F(PgStoreTest, OpenCloseAndReopenFollowTheHandles) {
    const std::string name = m_schema->Name();
    std::ofstream(m_file, std::ios::trunc)
        << testing::WithSetting(m_schema->ConnectionString(), "application_name", name) << "\n";
    OpenForCapture();
    EXPECT_EQ(SessionsNamed(*m_client, name), 1);
    m_store.AppendTime(LaneRow("M1", 1, 1, 1));
    m_store.CloseTimeRecord();
    EXPECT_FALSE(m_store.TimeRecordOpen());
    EXPECT_TRUE(m_store.IsOpen());

    m_store.OpenTimeRecord();
    m_store.AppendTime(LaneRow("M1", 1, 1, 2));

    // Opening again releases the old connection and the table opened on it.
    m_store.Open(kWindowsPath);
    EXPECT_FALSE(m_store.TimeRecordOpen());
    m_store.OpenTimeRecord();
    m_store.AppendTime(LaneRow("M1", 1, 1, 3));
    m_store.CloseTimeRecord();
    m_store.Close();
    EXPECT_FALSE(m_store.IsOpen());

    EXPECT_EQ(AllFields(Rows()),
              AllFields({LaneRow("M1", 1, 1, 1), LaneRow("M1", 1, 1, 2), LaneRow("M1", 1, 1, 3)}));
    // The connection is closed at "End": once its server process has gone, no session of
    // the program is left on the server.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (SessionsNamed(*m_client, name) > 0 && std::chrono::steady_clock::now() < deadline) {
        ::poll(nullptr, 0, 10);
    }
    EXPECT_EQ(SessionsNamed(*m_client, name), 0);
}

TEST_F(PgStoreTest, AppendStoresEveryValueAsTheServersText) {
    OpenForCapture();
    std::vector<TimeRow> written;
    std::vector<TimeRow> stored;

    written.push_back(LaneRow("SWIM24", 5, 2, 4, "     1:02.37"));
    written.push_back(LaneRow("SWIM24", 5, 2, 7, "        -.--"));  // stored unchanged
    stored = written;

    // Console fields are bytes of Windows-1252; the server holds them as characters. Control
    // bytes and blanks stay as they are.
    TimeRow raw;
    raw.meetCode = "  meet with blanks  ";
    raw.messageType = "\x01"s;
    raw.kindOfTime = "\x80"s;
    raw.timeType = "\xff"s;
    raw.event = 0.1;
    raw.heat = -3.5;
    raw.lane = 1e300;
    raw.lap = std::numeric_limits<double>::infinity();
    raw.laneTime = "\x04 1:0\xe9.3\x1b \r\n"s;
    raw.position = "  ";
    written.push_back(raw);
    TimeRow rawStored = raw;
    rawStored.kindOfTime = "\u20ac";
    rawStored.timeType = "\u00ff";
    rawStored.laneTime = "\x04 1:0\u00e9.3\x1b \r\n";
    stored.push_back(rawStored);

    // The meet code is the program's UTF-8 and stays so; one that is not UTF-8 was typed in
    // the code page.
    written.push_back(LaneRow("M\u00e4rz", 1, 1, 1));
    stored.push_back(LaneRow("M\u00e4rz", 1, 1, 1));
    written.push_back(LaneRow("M\xe4rz"s, 1, 1, 2));
    stored.push_back(LaneRow("M\u00e4rz", 1, 1, 2));

    // A meet code is a value, never SQL.
    TimeRow hostile = LaneRow("x'); DROP TABLE Time_Record;--", 1, 1, 1);
    hostile.position = "\"]";
    written.push_back(hostile);
    stored.push_back(hostile);

    TimeRow empty;  // every text empty, every number 0
    empty.meetCode = "";
    written.push_back(empty);
    stored.push_back(empty);

    for (const TimeRow& row : written) m_store.AppendTime(row);
    EXPECT_EQ(AllFields(Rows()), AllFields(stored));

    // A heat clear given the meet code in the code page finds its rows, as the SQLite store's.
    m_store.ClearHeatTimes(1, 1, "M\xe4rz"s);
    for (const TimeRow& row : Rows()) EXPECT_NE(row.meetCode, "M\u00e4rz");
}

TEST_F(PgStoreTest, ValuesTheServerCannotHoldAreRefusedAndNothingIsStored) {
    OpenForCapture();
    TimeRow notANumber = LaneRow("M1", 1, 1, 1);
    notANumber.heat = std::numeric_limits<double>::quiet_NaN();
    TimeRow nul = LaneRow("M1", 1, 1, 1, "  1:02\0.37 "s);
    TimeRow nulMeet = LaneRow("M\0"s, 1, 1, 1);
    for (const auto& [row, error] : {std::pair{notANumber, "Heat_number is not a number"},
                                     std::pair{nul, "Lane_time holds a NUL character"},
                                     std::pair{nulMeet, "Meet_code holds a NUL character"}}) {
        EXPECT_THAT(ErrorOf([&] { m_store.AppendTime(row); }), HasSubstr(error));
    }
    EXPECT_TRUE(Rows().empty());
    // The table stays usable.
    m_store.AppendTime(LaneRow("M1", 1, 1, 1));
    EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(PgStoreTest, RowWithoutMeetCodeTakesTheTablesDefault) {
    OpenForCapture();
    m_store.AppendTime(LaneRow(std::nullopt, 3, 1, 5));
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0].meetCode, std::nullopt);  // init-db's default is NULL
    m_store.Close();

    m_client->Exec("ALTER TABLE Time_Record ALTER COLUMN Meet_code SET DEFAULT 'REPLAY'");
    OpenForCapture();
    m_store.AppendTime(LaneRow(std::nullopt, 3, 1, 6));
    ASSERT_EQ(Rows().size(), 2u);
    EXPECT_EQ(Rows()[1].meetCode, "REPLAY");
}

// Rows of two meets, events 5 and 6, heats 1 and 2, lanes 1 and 2, and a replayed row.
class PgHeatClearTest : public PgStoreTest {
protected:
    void SetUp() override {
        PgStoreTest::SetUp();
        if (IsSkipped()) return;
        OpenForCapture();
        for (const TimeRow& row : AllRows()) m_store.AppendTime(row);
    }

    static std::vector<TimeRow> AllRows() {
        std::vector<TimeRow> rows;
        for (const char* meet : {"A", "B"}) {
            for (double event : {5.0, 6.0}) {
                for (double heat : {1.0, 2.0}) {
                    for (double lane : {1.0, 2.0}) rows.push_back(LaneRow(meet, event, heat, lane));
                }
            }
        }
        rows.push_back(LaneRow(std::nullopt, 5, 2, 3));
        return rows;
    }

    static std::vector<TimeRow> RowsExcept(const std::function<bool(const TimeRow&)>& gone) {
        std::vector<TimeRow> kept;
        for (const TimeRow& row : AllRows()) {
            if (!gone(row)) kept.push_back(row);
        }
        return kept;
    }
};

TEST_F(PgHeatClearTest, StartOfHeatDeletesThatHeatOfThisMeetOnly) {
    m_store.ClearHeatTimes(5, 2, "A"s);
    EXPECT_EQ(AllFields(Rows()), AllFields(RowsExcept([](const TimeRow& r) {
                  return r.meetCode == "A" && r.event == 5 && r.heat == 2;
              })));
    m_store.AppendTime(LaneRow("A", 5, 2, 1, "       59.99"));
    const auto rows = Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(Fields(rows.back()), Fields(LaneRow("A", 5, 2, 1, "       59.99")));
}

TEST_F(PgHeatClearTest, ClearsThatMatchNothingDeleteNothing) {
    const auto before = AllFields(Rows());
    m_store.ClearHeatTimes(7, 1, "A"s);  // no such event
    m_store.ClearHeatTimes(5, 2, "C"s);  // no such meet
    m_store.ClearHeatTimes(5, 2, "a"s);  // meet codes compare exactly
    m_store.ClearHeatTimes(5, 2, "A "s);
    m_store.ClearHeatTimes(5, 2, ""s);
    m_store.ClearHeatTimes(5, 2, std::nullopt);  // the replay: NULL matches no row
    EXPECT_EQ(AllFields(Rows()), before);
}

TEST_F(PgHeatClearTest, UnsetMeetCodeIsNullForTheQueryToUse) {
    m_client->SetQuerySql(
        std::string(kHeatQueryName),
        "SELECT ID FROM Time_Record WHERE Event_number = [Event number] AND Heat_number = "
        "[heat number] AND (Meet_code = [Meet code] OR [MEET CODE] IS NULL)");
    m_store.ClearHeatTimes(5, 2, std::nullopt);
    EXPECT_EQ(AllFields(Rows()),
              AllFields(RowsExcept([](const TimeRow& r) { return r.event == 5 && r.heat == 2; })));
}

TEST_F(PgHeatClearTest, QueryIsFetchedAfreshAtEveryUseAndRefusedWhenUnfit) {
    m_client->SetQuerySql(
        std::string(kHeatQueryName),
        "SELECT * FROM Time_Record WHERE Event_number = [Event number] AND "
        "Heat_number = [Heat number] AND Meet_code = [Meet code] AND Lane_number = 1");
    m_store.ClearHeatTimes(6, 1, "B"s);
    EXPECT_EQ(AllFields(Rows()), AllFields(RowsExcept([](const TimeRow& r) {
                  return r.meetCode == "B" && r.event == 6 && r.heat == 1 && r.lane == 1;
              })));

    const auto before = AllFields(Rows());
    struct Case {
        const char* sql;  // nullptr: the query is removed
        const char* error;
    };
    for (const Case& c : {
             Case{nullptr, "is missing"},
             Case{"SELECT * FROM Time_Record WHERE Event_number = [Event number] AND "
                  "Heat_number = [Heat number]",
                  "has no parameter \"Meet code\""},
             Case{"DELETE FROM Time_Record WHERE Meet_code = [Meet code] AND Event_number = "
                  "[Event number] AND Heat_number = [Heat number] RETURNING ID",
                  "changes the database"},
             Case{"WITH gone AS (DELETE FROM Time_Record RETURNING ID) SELECT ID FROM gone WHERE "
                  "[Meet code] = 'x' AND [Event number] = 1 AND [Heat number] = 1",
                  "changes the database"},
             Case{"SELECT Meet_code FROM Time_Record WHERE Meet_code = [Meet code] AND "
                  "Event_number = [Event number] AND Heat_number = [Heat number]",
                  "does not return the key id"},
             Case{"SELECT * FROM Time_Record WHERE Meet_code = [Meet code] AND Event_number = "
                  "[Event number] AND Heat_number = [Heat number] OR ID = $1",
                  "a $n parameter"},
             Case{"SELECT * FROM Time_Record WHERE Meet_code = [Meet code]; DELETE FROM "
                  "Time_Record WHERE [Event number] = [Heat number]",
                  "cannot insert multiple commands"},
         }) {
        if (c.sql == nullptr) {
            m_client->Exec("DELETE FROM Stored_Query");
        } else {
            m_client->SetQuerySql(std::string(kHeatQueryName), c.sql);
        }
        const std::string error = ErrorOf([&] { m_store.ClearHeatTimes(5, 1, "A"s); });
        EXPECT_THAT(error, HasSubstr("Times for 1 event")) << c.error;
        EXPECT_THAT(error, HasSubstr(c.error));
        EXPECT_EQ(AllFields(Rows()), before) << c.error;
    }
    // Nothing was left open on the connection: a later append still commits on its own.
    m_store.AppendTime(LaneRow("A", 9, 9, 9));
    EXPECT_EQ(m_client->Count("SELECT count(*) FROM Time_Record WHERE Event_number = 9"), 1);
}

TEST_F(PgHeatClearTest, ClearTimeRecordDeletesEveryMeetAndLeavesTheTableClosed) {
    m_store.ClearTimeRecord();
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(m_store.TimeRecordOpen());
    EXPECT_THAT(ErrorOf([&] { m_store.AppendTime(LaneRow("A", 1, 1, 1)); }),
                HasSubstr("Time_Record is not open"));
    m_store.ClearTimeRecord();  // on an empty table
    EXPECT_FALSE(m_store.TimeRecordOpen());
    m_store.OpenTimeRecord();
    m_store.AppendTime(LaneRow("A", 1, 1, 1));
    EXPECT_EQ(AllFields(Rows()), AllFields({LaneRow("A", 1, 1, 1)}));
}

TEST_F(PgStoreTest, ReaderInATransactionNeitherBlocksAppendsNorSeesThemHalfWay) {
    OpenForCapture();
    m_store.AppendTime(LaneRow("M", 1, 1, 1));
    PgClient reader(m_schema->ConnectionString());
    // The meet software in the middle of a long read, with one snapshot for all of it.
    reader.Exec("BEGIN ISOLATION LEVEL REPEATABLE READ");
    EXPECT_EQ(reader.Count("SELECT count(*) FROM Time_Record"), 1);
    for (double lane = 2; lane <= 10; ++lane) m_store.AppendTime(LaneRow("M", 1, 1, lane));
    m_store.ClearHeatTimes(1, 1, "nobody"s);
    EXPECT_EQ(reader.Count("SELECT count(*) FROM Time_Record"), 1);
    reader.Exec("COMMIT");
    EXPECT_EQ(reader.Count("SELECT count(*) FROM Time_Record WHERE Lane_time = '     1:02.37' "
                           "AND Position = ' 1' AND Meet_code = 'M'"),
              10);
}

// What is wrong with a database or a connection file is found at load, with its reason.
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
    if (!c.sql.empty()) m_client->Exec(c.sql);
    if (!c.fileContent.empty()) std::ofstream(m_file, std::ios::trunc) << c.fileContent;
    const std::string error = ErrorOf([&] { m_store.Open(kWindowsPath); });
    EXPECT_THAT(error, HasSubstr(c.error));
    EXPECT_THAT(error, HasSubstr(kWindowsPath));
    EXPECT_FALSE(m_store.IsOpen());
}

const std::string kTable =
    "DROP TABLE Time_Record; CREATE TABLE Time_Record (ID serial PRIMARY KEY, Meet_code text, "
    "message_type text, Kind_of_time text, time_type text, Event_number float8, Heat_number "
    "float8, Lane_number float8, current_lap float8, Lane_time text, Position text";

// init-db's Time_Record with one part of its definition changed.
std::string TableWith(const std::string& from, const std::string& to) {
    std::string sql = kTable + ")";
    sql.replace(sql.find(from), from.size(), to);
    return sql;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PgOpenRefusals,
    ::testing::Values(
        PgRefusal{"NoTimeRecord", "DROP TABLE Time_Record", "",
                  "the database has no table Time_Record"},
        PgRefusal{"MissingColumn", TableWith(", Position text", ""), "",
                  "Time_Record has no column Position"},
        PgRefusal{"NumberColumnAsReal", TableWith("Heat_number float8", "Heat_number real"), "",
                  "heat_number is declared real; it must be double precision"},
        PgRefusal{"TextColumnAsNumber", TableWith("Position text", "Position integer"), "",
                  "position is declared integer; it must be a text column"},
        PgRefusal{"TooNarrow", TableWith("Lane_time text", "Lane_time varchar(8)"), "",
                  "lane_time is declared character varying(8); it must hold 12 characters"},
        PgRefusal{"MeetCodePaddedWithBlanks", TableWith("Meet_code text", "Meet_code char(8)"), "",
                  "meet codes compare exactly"},
        PgRefusal{"KeyNotInteger",
                  TableWith("ID serial PRIMARY KEY", "ID text PRIMARY KEY DEFAULT 'x'"), "",
                  "no integer primary key"},
        PgRefusal{"KeyWithoutDefault", TableWith("ID serial PRIMARY KEY", "ID integer PRIMARY KEY"),
                  "", "key column id has no default"},
        PgRefusal{"UnwrittenNotNullColumn",
                  TableWith(", Position text",
                            ", Position text, "
                            "Pool text NOT NULL"),
                  "", "column pool is NOT NULL without a default"},
        PgRefusal{"NoStoredQueryTable", "DROP TABLE Stored_Query", "", "no table Stored_Query"},
        PgRefusal{"NoHeatQuery", "DELETE FROM Stored_Query", "",
                  "\"Times for 1 event\" cannot be used: it is missing from Stored_Query"},
        PgRefusal{"HeatQueryChangesTheDatabase",
                  "UPDATE Stored_Query SET Sql = 'DELETE FROM Time_Record WHERE Event_number = "
                  "[Event number] AND Heat_number = [Heat number] AND Meet_code = [Meet code] "
                  "RETURNING ID'",
                  "", "it changes the database"},
        PgRefusal{"HeatQueryWithoutMeetCode",
                  "UPDATE Stored_Query SET Sql = 'SELECT * FROM Time_Record WHERE Event_number = "
                  "[Event number] AND Heat_number = [Heat number]'",
                  "", "it has no parameter [Meet code]"},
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
