// What the store does alike on every engine, run against a SQLite file and a PostgreSQL
// server (skipped without ARES_TEST_PG), and both through their ODBC drivers. Each engine's
// own behaviour is tested beside it: SqliteStoreTest.cpp, OpenRefusalTest.cpp, pg/, odbc/.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "ResultsStoreFixture.h"
#include "SqliteTestDatabase.h"
#include "StoreTestSupport.h"
#include "odbc/OdbcTestDatabases.h"
#include "pg/PostgresTestDatabase.h"
#include "store/ResultsSchema.h"
#include "store/ResultsStore.h"

namespace ares {
namespace {

using namespace std::string_literals;
using testing::AllFields;
using testing::Fields;
using ::testing::HasSubstr;
using testing::LaneRow;
using testing::StoreErrorOf;

template <typename Database>
class ResultsStoreTest : public testing::ResultsStoreFixture<Database> {};

// No name generator: CTest (3.25) names a typed test by its type only when the suite is
// numbered, "ResultsStoreTest.AppendStoresEveryValueExactlyAsGiven<ares::testing::
// SqliteTestDatabase>"; a generated name would leave gtest's whole suite line in the name.
using Engines =
    ::testing::Types<testing::SqliteTestDatabase, testing::PostgresTestDatabase,
                     testing::OdbcSqliteTestDatabase, testing::OdbcPostgresTestDatabase>;
TYPED_TEST_SUITE(ResultsStoreTest, Engines);

TYPED_TEST(ResultsStoreTest, OperationsOnClosedHandlesAreRefused) {
    ResultsStore& store = this->m_store;
    const TimeRow row = LaneRow("M1", 1, 1, 1);
    struct Case {
        const char* name;
        std::function<void()> action;
    };
    const std::vector<Case> noDatabase{
        {"OpenTimeRecord", [&] { store.OpenTimeRecord(); }},
        {"AppendTime", [&] { store.AppendTime(row); }},
        {"ClearHeatTimes", [&] { store.ClearHeatTimes(1, 1, "M1"s); }},
        {"ClearTimeRecord", [&] { store.ClearTimeRecord(); }},
        {"CloseTimeRecord", [&] { store.CloseTimeRecord(); }},
        {"Close", [&] { store.Close(); }},
    };
    for (const Case& c : noDatabase) {
        EXPECT_THAT(StoreErrorOf(c.action), HasSubstr("no results database is open")) << c.name;
    }

    store.Open(this->m_database->WindowsPath());
    EXPECT_TRUE(store.IsOpen());
    EXPECT_FALSE(store.TimeRecordOpen());
    // Appending never opens the table behind the caller's back.
    EXPECT_THAT(StoreErrorOf([&] { store.AppendTime(row); }), HasSubstr("Time_Record is not open"));
    EXPECT_THAT(StoreErrorOf([&] { store.CloseTimeRecord(); }),
                HasSubstr("Time_Record is not open"));
    EXPECT_TRUE(this->Rows().empty());

    // Closing the database closes the table opened on it.
    store.OpenTimeRecord();
    store.Close();
    EXPECT_FALSE(store.IsOpen());
    EXPECT_FALSE(store.TimeRecordOpen());
    EXPECT_THAT(StoreErrorOf([&] { store.AppendTime(row); }),
                HasSubstr("no results database is open"));
}

TYPED_TEST(ResultsStoreTest, OpenCloseAndReopenFollowTheHandles) {
    ResultsStore& store = this->m_store;
    this->OpenForCapture();
    store.AppendTime(LaneRow("M1", 1, 1, 1));
    store.CloseTimeRecord();
    EXPECT_FALSE(store.TimeRecordOpen());
    EXPECT_TRUE(store.IsOpen());

    // A second go-online opens the table again on the same database.
    store.OpenTimeRecord();
    store.AppendTime(LaneRow("M1", 1, 1, 2));

    // Opening the database again releases the old one and the table opened on it.
    store.Open(this->m_database->WindowsPath());
    EXPECT_FALSE(store.TimeRecordOpen());
    store.OpenTimeRecord();
    store.AppendTime(LaneRow("M1", 1, 1, 3));
    store.CloseTimeRecord();
    store.Close();
    EXPECT_FALSE(store.IsOpen());

    EXPECT_EQ(AllFields(this->Rows()),
              AllFields({LaneRow("M1", 1, 1, 1), LaneRow("M1", 1, 1, 2), LaneRow("M1", 1, 1, 3)}));
}

TYPED_TEST(ResultsStoreTest, AppendStoresEveryValueExactlyAsGiven) {
    this->OpenForCapture();
    std::vector<TimeRow> written;
    std::vector<TimeRow> stored;

    written.push_back(LaneRow("SWIM24", 5, 2, 4, "     1:02.37"));
    written.push_back(LaneRow("SWIM24", 5, 2, 7, "        -.--"));  // stored unchanged
    stored = written;

    // Texts as cut from the message: blanks, control bytes, bytes above 127. Console bytes
    // are Windows-1252 characters, stored as UTF-8 text.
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

    for (const TimeRow& row : written) this->m_store.AppendTime(row);
    // Each row is committed when AppendTime returns: a second connection sees it at once,
    // while the table is still open.
    EXPECT_EQ(AllFields(this->Rows()), AllFields(stored));
    EXPECT_TRUE(this->m_store.TimeRecordOpen());
}

// Every control byte in every text, one byte a row: each is stored as its character, except
// NUL, which no engine holds in a text alike and which is stored as U+2400 "\u2400" on
// every one of them. A heat clear finds a meet code with a NUL in it, converted the same way.
TYPED_TEST(ResultsStoreTest, ControlBytesAreKeptAndNulIsStoredAsItsSymbolOnEveryEngine) {
    this->OpenForCapture();
    std::vector<unsigned char> controls;
    for (int b = 0; b < 0x20; ++b) controls.push_back(static_cast<unsigned char>(b));
    // DEL, and the five bytes Windows-1252 leaves undefined (the C1 controls of their number).
    for (int b : {0x7f, 0x81, 0x8d, 0x8f, 0x90, 0x9d})
        controls.push_back(static_cast<unsigned char>(b));
    std::vector<TimeRow> stored;
    double lane = 0;
    for (const unsigned char b : controls) {
        const std::string c(1, static_cast<char>(b));
        std::string shown = b == 0      ? "\u2400"
                            : b >= 0x80 ? std::string{'\xc2', static_cast<char>(b)}
                                        : c;
        TimeRow row = LaneRow("M" + c, 3, 1, ++lane, c + "  1:02.3" + c + " " + c);
        row.messageType = c;
        row.kindOfTime = c;
        row.timeType = c;
        row.position = c + c;
        this->m_store.AppendTime(row);
        row.meetCode = "M" + shown;
        row.messageType = row.kindOfTime = row.timeType = shown;
        row.laneTime = shown + "  1:02.3" + shown + " " + shown;
        row.position = shown + shown;
        stored.push_back(row);
    }
    EXPECT_EQ(AllFields(this->Rows()), AllFields(stored));
    // The database sees one character for the NUL, as for every other byte.
    EXPECT_EQ(this->m_database->Count("SELECT length(Lane_time) FROM Time_Record WHERE ID = 1"),
              12);

    this->m_store.ClearHeatTimes(3, 1, "M\0"s);
    const auto left = this->Rows();
    ASSERT_EQ(left.size(), stored.size() - 1);
    EXPECT_EQ(left.front().meetCode, "M\x01") << "only the meet with the NUL was cleared";
}

// The meet software's own table may keep numbers as integers of any width, single precision
// or decimals, and texts as fixed-width CHAR: it is taken at load, every time goes in with
// its value, and a heat is cleared by its numbers and meet code as before.
TYPED_TEST(ResultsStoreTest, IntegerAndDecimalNumbersAndFixedWidthTextsAreTaken) {
    const bool server = std::is_base_of_v<testing::PostgresTestDatabase, TypeParam>;
    const std::string key = server ? "ID serial PRIMARY KEY" : "ID INTEGER PRIMARY KEY";
    this->m_database->ReplaceTimeRecord(
        key +
        ", Meet_code CHAR(8), message_type CHAR(1), Kind_of_time CHAR(1), time_type CHAR(1), "
        "Event_number SMALLINT, Heat_number BIGINT, Lane_number REAL, current_lap NUMERIC(6, "
        "2), Lane_time CHAR(12), Position CHAR(2)");
    this->OpenForCapture();
    std::string ticket;
    this->m_store.AppendTime(LaneRow("M1", 5, 2, 3, "      31.00 "),
                             [&](const std::string& t) { ticket = t; });
    this->m_store.AppendTime(LaneRow("M1", 5, 3, 4, "      32.00 "));
    EXPECT_EQ(this->m_store.WhetherLanded(ticket, LaneRow("M1", 5, 2, 3, "      31.00 ")),
              Landing::Landed);
    this->m_store.ClearHeatTimes(5, 2, "M1"s);
    const auto rows = this->Rows();
    ASSERT_EQ(rows.size(), 1u);
    TimeRow left = rows[0];
    // A server pads a fixed-width text with blanks; SQLite keeps it as written.
    ASSERT_TRUE(left.meetCode.has_value());
    EXPECT_EQ(*left.meetCode, server ? "M1      " : "M1");
    left.meetCode = "M1";
    EXPECT_EQ(Fields(left), Fields(LaneRow("M1", 5, 3, 4, "      32.00 ")));
}

// An append hands its commit ticket over just before its commit. Asked with the ticket, the
// database tells an append that was committed from one that was rolled back, even when the
// rolled-back row's key has been given to the next row since.
TYPED_TEST(ResultsStoreTest, ACommitTicketTellsWhetherItsAppendLanded) {
    this->OpenForCapture();
    ResultsStore& store = this->m_store;
    const TimeRow kept = LaneRow("M1", 2, 1, 3, "      31.00 ");
    std::string keptTicket;
    store.AppendTime(kept, [&](const std::string& ticket) { keptTicket = ticket; });
    const TimeRow given = LaneRow("M1", 2, 1, 4, "      32.00 ");
    std::string givenTicket;
    EXPECT_THROW(store.AppendTime(given,
                                  [&](const std::string& ticket) {
                                      givenTicket = ticket;
                                      throw std::runtime_error("the journal cannot be written");
                                  }),
                 std::runtime_error);
    ASSERT_FALSE(keptTicket.empty());
    ASSERT_FALSE(givenTicket.empty());
    const TimeRow next = LaneRow("M1", 2, 1, 5, "      33.00 ");
    store.AppendTime(next);
    EXPECT_EQ(store.WhetherLanded(keptTicket, kept), Landing::Landed);
    EXPECT_EQ(store.WhetherLanded(givenTicket, given), Landing::NotLanded);
    EXPECT_EQ(AllFields(this->Rows()), AllFields({kept, next}));
    // The table goes on as before: a heat clear commits on its own.
    store.ClearHeatTimes(2, 1, "M1"s);
    EXPECT_TRUE(this->Rows().empty());
    EXPECT_THAT(StoreErrorOf([&] { store.WhetherLanded("someone else's", kept); }),
                HasSubstr("is not a ticket of this database"));
}

TYPED_TEST(ResultsStoreTest, TextsAreStoredAsUtf8AndAHeatClearFindsTheMeetCodeInEitherForm) {
    this->OpenForCapture();
    // The meet code as the program holds it (UTF-8) and as typed in a Windows-1252 console.
    this->m_store.AppendTime(LaneRow("Z\u00fcrich", 4, 1, 1, "     1:02.37\xb4"s));
    this->m_store.AppendTime(LaneRow("Z\xfcrich"s, 4, 1, 2, "\x93 58.12\x94"s));
    const auto rows = this->Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].meetCode, "Z\u00fcrich");
    EXPECT_EQ(rows[1].meetCode, "Z\u00fcrich");
    EXPECT_EQ(rows[0].laneTime, "     1:02.37\u00b4");
    EXPECT_EQ(rows[1].laneTime, "\u201c 58.12\u201d");
    // The database sees characters: the length of the text, not of its bytes.
    EXPECT_EQ(this->m_database->Count("SELECT length(Lane_time) FROM Time_Record WHERE ID = 2"), 8);

    this->m_store.ClearHeatTimes(4, 1, "Z\xfcrich"s);
    EXPECT_TRUE(this->Rows().empty()) << "the code typed in Windows-1252 finds the rows too";
}

TYPED_TEST(ResultsStoreTest, NaNIsRefusedRatherThanStoredAsNull) {
    this->OpenForCapture();
    TimeRow row = LaneRow("M1", 1, 1, 1);
    row.heat = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THAT(StoreErrorOf([&] { this->m_store.AppendTime(row); }),
                HasSubstr("Cannot add a time to Time_Record: Heat_number is not a number"));
    EXPECT_TRUE(this->Rows().empty());
    // The table stays usable.
    this->m_store.AppendTime(LaneRow("M1", 1, 1, 1));
    EXPECT_EQ(this->Rows().size(), 1u);
}

TYPED_TEST(ResultsStoreTest, RowWithoutMeetCodeTakesTheTablesDefault) {
    this->OpenForCapture();
    this->m_store.AppendTime(LaneRow(std::nullopt, 3, 1, 5));
    ASSERT_EQ(this->Rows().size(), 1u);
    EXPECT_EQ(this->Rows()[0].meetCode, std::nullopt);  // init-db's default is NULL
    this->m_store.Close();

    // Another database's default is its own.
    std::string columns = TypeParam::kTimeRecordColumns;
    columns.replace(columns.find("Meet_code TEXT"), 14, "Meet_code TEXT DEFAULT 'REPLAY'");
    this->m_database->ReplaceTimeRecord(columns);
    this->OpenForCapture();
    this->m_store.AppendTime(LaneRow(std::nullopt, 3, 1, 6));
    ASSERT_EQ(this->Rows().size(), 1u);
    EXPECT_EQ(this->Rows()[0].meetCode, "REPLAY");
}

TYPED_TEST(ResultsStoreTest, ReaderInAnotherConnectionNeitherBlocksNorSeesHalfWrites) {
    this->OpenForCapture();
    this->m_store.AppendTime(LaneRow("M", 1, 1, 1));

    typename TypeParam::Connection reader = this->m_database->Connect();
    // The meet software in the middle of a long read, with one snapshot for all of it.
    reader.Exec(TypeParam::kBeginSnapshotRead);
    EXPECT_EQ(reader.Count("SELECT count(*) FROM Time_Record"), 1);

    // Were the reader to lock the table, this append would wait for it and then fail.
    for (double lane = 2; lane <= 10; ++lane) this->m_store.AppendTime(LaneRow("M", 1, 1, lane));
    this->m_store.ClearHeatTimes(1, 1, "nobody"s);
    EXPECT_EQ(reader.Count("SELECT count(*) FROM Time_Record"), 1);
    reader.Exec("COMMIT");

    // Afterwards it sees every row complete.
    EXPECT_EQ(reader.Count("SELECT count(*) FROM Time_Record WHERE Lane_time = '     1:02.37' "
                           "AND Position = ' 1' AND Meet_code = 'M'"),
              10);
}

// What is wrong with a database is found at load, with its reason, and the database is left
// closed. Faults in the engines' own terms are in each engine's refusal table.
TYPED_TEST(ResultsStoreTest, UnusableDatabasesAreRefusedAtOpenWithTheirReason) {
    const std::string key = TypeParam::CatalogueName(kTimeRecordKey);
    struct Case {
        const char* name;
        std::function<void(TypeParam&)> spoil;
        std::string error;
    };
    const auto run = [](const char* sql) { return [sql](TypeParam& db) { db.Exec(sql); }; };
    const auto heatQuery = [](const char* sql) {
        return [sql](TypeParam& db) { db.SetHeatQuery(sql); };
    };
    const std::vector<Case> cases{
        {"NoTimeRecord", run("DROP TABLE Time_Record"), "the database has no table Time_Record"},
        {"MissingColumn", run("ALTER TABLE Time_Record DROP COLUMN Position"),
         "Time_Record has no column Position"},
        {"UnwrittenNotNullColumn",
         [](TypeParam& db) {
             db.ReplaceTimeRecord(std::string(TypeParam::kTimeRecordColumns) +
                                  ", Swimmer TEXT NOT NULL");
         },
         "column " + TypeParam::CatalogueName("Swimmer") +
             " is NOT NULL without a default, and capture does not write it"},
        {"NoStoredQueryTable", run("DROP TABLE Stored_Query"), "has no table Stored_Query"},
        {"NoHeatQuery", run("DELETE FROM Stored_Query"),
         "\"Times for 1 event\" cannot be used: it is missing from Stored_Query"},
        {"HeatQueryWithoutMeetCode",
         heatQuery("SELECT * FROM Time_Record WHERE Event_number = [Event number] AND "
                   "Heat_number = [Heat number]"),
         "it has no parameter [Meet code]"},
        {"HeatQueryDeletes",
         heatQuery("DELETE FROM Time_Record WHERE Event_number = [Event number] AND Heat_number "
                   "= [Heat number] AND Meet_code = [Meet code]"),
         "it changes the database"},
        {"HeatQueryDeletesReturningTheKeys",
         heatQuery("DELETE FROM Time_Record WHERE Event_number = [Event number] AND Heat_number "
                   "= [Heat number] AND Meet_code = [Meet code] RETURNING ID"),
         "it changes the database"},
        {"HeatQueryWithoutTheKey",
         heatQuery("SELECT Lane_time FROM Time_Record WHERE Event_number = [Event number] AND "
                   "Heat_number = [Heat number] AND Meet_code = [Meet code]"),
         "it does not return the key " + key + " of Time_Record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypeParam database(this->m_map, c.name);
        c.spoil(database);
        ResultsStore store(this->m_map.Drives());
        const std::string error = StoreErrorOf([&] { store.Open(database.WindowsPath()); });
        EXPECT_THAT(error, HasSubstr(c.error));
        EXPECT_THAT(error, HasSubstr(database.WindowsPath()));
        EXPECT_FALSE(store.IsOpen());
    }
}

// Rows of two meets, events 5 and 6, heats 1 and 2, lanes 1 and 2, and a replayed row
// without a meet code.
template <typename Database>
class HeatClearTest : public ResultsStoreTest<Database> {
protected:
    void SetUp() override {
        ResultsStoreTest<Database>::SetUp();
        if (this->IsSkipped()) return;
        this->OpenForCapture();
        for (const TimeRow& row : AllRows()) this->m_store.AppendTime(row);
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

TYPED_TEST_SUITE(HeatClearTest, Engines);

TYPED_TEST(HeatClearTest, StartOfHeatDeletesThatHeatOfThisMeetOnly) {
    this->m_store.ClearHeatTimes(5, 2, "A"s);
    EXPECT_EQ(AllFields(this->Rows()), AllFields(this->RowsExcept([](const TimeRow& r) {
                  return r.meetCode == "A" && r.event == 5 && r.heat == 2;
              })));

    // The lane messages that follow add new rows.
    this->m_store.AppendTime(LaneRow("A", 5, 2, 1, "       59.99"));
    const auto rows = this->Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(Fields(rows.back()), Fields(LaneRow("A", 5, 2, 1, "       59.99")));
    EXPECT_TRUE(this->m_store.TimeRecordOpen());
}

TYPED_TEST(HeatClearTest, ClearsThatMatchNothingDeleteNothing) {
    const auto before = AllFields(this->Rows());
    this->m_store.ClearHeatTimes(7, 1, "A"s);  // no such event
    this->m_store.ClearHeatTimes(5, 2, "C"s);  // no such meet
    this->m_store.ClearHeatTimes(5, 2, "a"s);  // meet codes compare exactly
    this->m_store.ClearHeatTimes(5, 2, "A "s);
    this->m_store.ClearHeatTimes(5, 2, ""s);
    // The replay sets no meet code: with init-db's query NULL matches no row.
    this->m_store.ClearHeatTimes(5, 2, std::nullopt);
    EXPECT_EQ(AllFields(this->Rows()), before);
}

TYPED_TEST(HeatClearTest, UnsetMeetCodeIsNullForTheQueryToUse) {
    // A query that reads an unset meet code as "every meet", using the parameter twice.
    this->m_database->SetHeatQuery(
        "SELECT ID FROM Time_Record WHERE Event_number = [Event number] AND Heat_number = "
        "[heat number] AND (Meet_code = [Meet code] OR [MEET CODE] IS NULL)");
    // A live clear first: the meet code it set must not stay set for the replay's clear.
    this->m_store.ClearHeatTimes(5, 2, "A"s);
    this->m_store.ClearHeatTimes(5, 2, std::nullopt);
    EXPECT_EQ(
        AllFields(this->Rows()),
        AllFields(this->RowsExcept([](const TimeRow& r) { return r.event == 5 && r.heat == 2; })));
}

TYPED_TEST(HeatClearTest, QueryIsFetchedAfreshAtEveryUseAndRefusedWhenUnfit) {
    // Changed while the database is open: the next clear follows the new text.
    this->m_database->SetHeatQuery(
        "SELECT * FROM Time_Record WHERE Event_number = [Event number] AND "
        "Heat_number = [Heat number] AND Meet_code = [Meet code] AND Lane_number = 1");
    this->m_store.ClearHeatTimes(6, 1, "B"s);
    EXPECT_EQ(AllFields(this->Rows()), AllFields(this->RowsExcept([](const TimeRow& r) {
                  return r.meetCode == "B" && r.event == 6 && r.heat == 1 && r.lane == 1;
              })));

    const auto before = AllFields(this->Rows());
    const std::string key = TypeParam::CatalogueName(kTimeRecordKey);
    struct Case {
        const char* sql;  // nullptr: the query is removed
        std::string error;
    };
    for (const Case& c : {
             Case{nullptr, "is missing"},
             // The undeclared name "Meet code" is an error, not ignored.
             Case{"SELECT * FROM Time_Record WHERE Event_number = [Event number] AND "
                  "Heat_number = [Heat number]",
                  "has no parameter \"Meet code\""},
             Case{"DELETE FROM Time_Record WHERE Meet_code = [Meet code] AND Event_number = "
                  "[Event number] AND Heat_number = [Heat number]",
                  "changes the database"},
             Case{"DELETE FROM Time_Record WHERE Meet_code = [Meet code] AND Event_number = "
                  "[Event number] AND Heat_number = [Heat number] RETURNING ID",
                  "changes the database"},
             Case{"SELECT Meet_code FROM Time_Record WHERE Meet_code = [Meet code] AND "
                  "Event_number = [Event number] AND Heat_number = [Heat number]",
                  "does not return the key " + key},
         }) {
        if (c.sql == nullptr) {
            this->m_database->Exec("DELETE FROM Stored_Query");
        } else {
            this->m_database->SetHeatQuery(c.sql);
        }
        const std::string error = StoreErrorOf([&] { this->m_store.ClearHeatTimes(5, 1, "A"s); });
        EXPECT_THAT(error, HasSubstr("Times for 1 event")) << c.error;
        EXPECT_THAT(error, HasSubstr(c.error));
        EXPECT_EQ(AllFields(this->Rows()), before) << c.error;
    }
    // Nothing was left open on the connection: a later append still commits on its own.
    this->m_store.AppendTime(LaneRow("A", 9, 9, 9));
    EXPECT_EQ(this->m_database->Count("SELECT count(*) FROM Time_Record WHERE Event_number = 9"),
              1);
}

TYPED_TEST(HeatClearTest, ClearTimeRecordDeletesEveryMeetAndLeavesTheTableClosed) {
    ResultsStore& store = this->m_store;
    ASSERT_TRUE(store.TimeRecordOpen());
    store.ClearTimeRecord();
    EXPECT_TRUE(this->Rows().empty());
    EXPECT_FALSE(store.TimeRecordOpen());
    EXPECT_THAT(StoreErrorOf([&] { store.AppendTime(LaneRow("A", 1, 1, 1)); }),
                HasSubstr("Time_Record is not open"));

    // On an empty table, with the table closed: nothing to delete, still closed after.
    store.ClearTimeRecord();
    EXPECT_FALSE(store.TimeRecordOpen());
    store.ClearHeatTimes(5, 2, "A"s);
    EXPECT_TRUE(this->Rows().empty());

    // Opened again, appending works as before.
    store.OpenTimeRecord();
    store.AppendTime(LaneRow("A", 1, 1, 1));
    EXPECT_EQ(AllFields(this->Rows()), AllFields({LaneRow("A", 1, 1, 1)}));
}

}  // namespace
}  // namespace ares
