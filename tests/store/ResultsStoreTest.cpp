#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "StoreTestSupport.h"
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
using testing::OtherConnection;
using testing::ReadTimeRows;
using testing::TempDriveMap;

// A results database made as init-db makes it, on drive c: of a fresh drive map.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { CreateResultsDatabase(m_host); }

    void OpenForCapture() {
        m_store.Open(kWindowsPath);
        m_store.OpenTimeRecord();
    }

    std::vector<TimeRow> Rows() const { return ReadTimeRows(m_host); }

    static constexpr const char* kWindowsPath = "c:\\results.db";
    TempDriveMap m_map;
    fs::path m_host = m_map.C() / "results.db";
    ResultsStore m_store{m_map.Drives()};
};

std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const StoreError& error) {
        return error.what();
    }
    return "(no StoreError)";
}

TEST_F(StoreTest, OperationsOnClosedHandlesAreRefused) {
    const TimeRow row = LaneRow("M1", 1, 1, 1);
    struct Case {
        const char* name;
        std::function<void()> action;
    };
    const std::vector<Case> noDatabase{
        {"Open_Time_Record", [&] { m_store.OpenTimeRecord(); }},
        {"Append_Time", [&] { m_store.AppendTime(row); }},
        {"Clear_Heat_Times", [&] { m_store.ClearHeatTimes(1, 1, "M1"s); }},
        {"Clear_Time_Record", [&] { m_store.ClearTimeRecord(); }},
        {"Close_Time_Record", [&] { m_store.CloseTimeRecord(); }},
        {"Close_Results_DB", [&] { m_store.Close(); }},
    };
    for (const Case& c : noDatabase) {
        EXPECT_THAT(ErrorOf(c.action), HasSubstr("no results database is open")) << c.name;
    }

    m_store.Open(kWindowsPath);
    EXPECT_TRUE(m_store.IsOpen());
    EXPECT_FALSE(m_store.TimeRecordOpen());
    // Appending never opens the table behind the caller's back.
    EXPECT_THAT(ErrorOf([&] { m_store.AppendTime(row); }), HasSubstr("Time_Record is not open"));
    EXPECT_THAT(ErrorOf([&] { m_store.CloseTimeRecord(); }), HasSubstr("Time_Record is not open"));
    EXPECT_TRUE(Rows().empty());

    // Closing the database closes the table opened on it.
    m_store.OpenTimeRecord();
    m_store.Close();
    EXPECT_FALSE(m_store.IsOpen());
    EXPECT_FALSE(m_store.TimeRecordOpen());
    EXPECT_THAT(ErrorOf([&] { m_store.AppendTime(row); }),
                HasSubstr("no results database is open"));
}

TEST_F(StoreTest, OpenCloseAndReopenFollowTheHandles) {
    OpenForCapture();
    m_store.AppendTime(LaneRow("M1", 1, 1, 1));
    m_store.CloseTimeRecord();
    EXPECT_FALSE(m_store.TimeRecordOpen());
    EXPECT_TRUE(m_store.IsOpen());

    // A second go-online opens the table again on the same database.
    m_store.OpenTimeRecord();
    m_store.AppendTime(LaneRow("M1", 1, 1, 2));

    // Opening the database again releases the old one and the table opened on it.
    m_store.Open(kWindowsPath);
    EXPECT_FALSE(m_store.TimeRecordOpen());
    m_store.OpenTimeRecord();
    m_store.AppendTime(LaneRow("M1", 1, 1, 3));
    m_store.CloseTimeRecord();
    m_store.Close();

    EXPECT_EQ(AllFields(Rows()),
              AllFields({LaneRow("M1", 1, 1, 1), LaneRow("M1", 1, 1, 2), LaneRow("M1", 1, 1, 3)}));
}

TEST_F(StoreTest, AppendStoresEveryValueExactlyAsGiven) {
    OpenForCapture();
    std::vector<TimeRow> written;

    TimeRow plain = LaneRow("SWIM24", 5, 2, 4, "     1:02.37");
    written.push_back(plain);

    TimeRow noTime = LaneRow("SWIM24", 5, 2, 7, "        -.--");  // stored unchanged
    written.push_back(noTime);

    // Texts as cut from the message: blanks, control bytes, NUL, bytes above 127.
    TimeRow raw;
    raw.meetCode = "  meet with blanks  ";
    raw.messageType = "\x01"s;
    raw.kindOfTime = "\0"s;
    raw.timeType = "\xff"s;
    raw.event = 0.1;
    raw.heat = -3.5;
    raw.lane = 1e300;
    raw.lap = std::numeric_limits<double>::infinity();
    raw.laneTime = "\x04\x00 1:0\xe9.3\x80 \r\n"s;
    raw.position = "  ";
    written.push_back(raw);

    // A meet code is a value, never SQL.
    TimeRow hostile = LaneRow("x'); DROP TABLE Time_Record;--", 1, 1, 1);
    hostile.position = "\"]";
    written.push_back(hostile);

    TimeRow empty;  // every text empty, every number 0
    empty.meetCode = "";
    written.push_back(empty);

    for (const TimeRow& row : written) m_store.AppendTime(row);
    // Console bytes are Windows-1252 characters, stored as UTF-8 text.
    written[2].timeType = "\u00ff";
    written[2].laneTime = "\x04\x00 1:0\u00e9.3\u20ac \r\n"s;
    EXPECT_EQ(AllFields(Rows()), AllFields(written));

    // Each row is committed when AppendTime returns: a second connection sees it at once,
    // while the table is still open.
    EXPECT_TRUE(m_store.TimeRecordOpen());
}

TEST_F(StoreTest, TextsAreStoredAsUtf8AndAHeatClearFindsTheMeetCodeInEitherForm) {
    OpenForCapture();
    // The meet code as the program holds it (UTF-8) and as typed in a Windows-1252 console.
    TimeRow utf8 = LaneRow("Z\u00fcrich", 4, 1, 1, "     1:02.37\xb4"s);
    TimeRow cp1252 = LaneRow("Z\xfcrich"s, 4, 1, 2, "\x93 58.12\x94"s);
    m_store.AppendTime(utf8);
    m_store.AppendTime(cp1252);
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].meetCode, "Z\u00fcrich");
    EXPECT_EQ(rows[1].meetCode, "Z\u00fcrich");
    EXPECT_EQ(rows[0].laneTime, "     1:02.37\u00b4");
    EXPECT_EQ(rows[1].laneTime, "\u201c 58.12\u201d");
    // SQLite sees characters: the length of the text, not of its bytes.
    EXPECT_EQ(
        OtherConnection(m_host).Count("SELECT length(Lane_time) FROM Time_Record WHERE ID = 2"), 8);

    m_store.ClearHeatTimes(4, 1, "Z\xfcrich"s);
    EXPECT_TRUE(Rows().empty()) << "the code typed in Windows-1252 finds the rows too";
}

TEST_F(StoreTest, NaNIsRefusedRatherThanStoredAsNull) {
    OpenForCapture();
    TimeRow row = LaneRow("M1", 1, 1, 1);
    row.heat = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THAT(ErrorOf([&] { m_store.AppendTime(row); }),
                HasSubstr("Heat_number is not a number"));
    EXPECT_TRUE(Rows().empty());
    // The table stays usable.
    m_store.AppendTime(LaneRow("M1", 1, 1, 1));
    EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(StoreTest, RowWithoutMeetCodeTakesTheTablesDefault) {
    OpenForCapture();
    m_store.AppendTime(LaneRow(std::nullopt, 3, 1, 5));
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0].meetCode, std::nullopt);  // init-db's default is NULL
    m_store.Close();

    // Another database's default is its own.
    {
        OtherConnection other(m_host);
        other.Exec(
            "DROP TABLE Time_Record; CREATE TABLE Time_Record (ID INTEGER PRIMARY KEY, "
            "Meet_code TEXT DEFAULT 'REPLAY', message_type TEXT, Kind_of_time TEXT, time_type "
            "TEXT, Event_number REAL, Heat_number REAL, Lane_number REAL, current_lap REAL, "
            "Lane_time TEXT, Position TEXT)");
    }
    OpenForCapture();
    m_store.AppendTime(LaneRow(std::nullopt, 3, 1, 5));
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0].meetCode, "REPLAY");
}

// Rows of two meets, events 5 and 6, heats 1 and 2, lanes 1 and 2.
class HeatClearTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        OpenForCapture();
        for (const char* meet : {"A", "B"}) {
            for (double event : {5.0, 6.0}) {
                for (double heat : {1.0, 2.0}) {
                    for (double lane : {1.0, 2.0})
                        m_store.AppendTime(LaneRow(meet, event, heat, lane));
                }
            }
        }
        m_store.AppendTime(LaneRow(std::nullopt, 5, 2, 3));  // a replayed row, no meet code
    }

    std::vector<TimeRow> RowsExcept(const std::function<bool(const TimeRow&)>& gone) const {
        std::vector<TimeRow> kept;
        for (const char* meet : {"A", "B"}) {
            for (double event : {5.0, 6.0}) {
                for (double heat : {1.0, 2.0}) {
                    for (double lane : {1.0, 2.0}) {
                        TimeRow row = LaneRow(meet, event, heat, lane);
                        if (!gone(row)) kept.push_back(row);
                    }
                }
            }
        }
        TimeRow replayed = LaneRow(std::nullopt, 5, 2, 3);
        if (!gone(replayed)) kept.push_back(replayed);
        return kept;
    }
};

TEST_F(HeatClearTest, StartOfHeatDeletesThatHeatOfThisMeetOnly) {
    m_store.ClearHeatTimes(5, 2, "A"s);
    const auto isHeat52OfA = [](const TimeRow& r) {
        return r.meetCode == "A" && r.event == 5 && r.heat == 2;
    };
    EXPECT_EQ(AllFields(Rows()), AllFields(RowsExcept(isHeat52OfA)));

    // The lane messages that follow add new rows.
    m_store.AppendTime(LaneRow("A", 5, 2, 1, "       59.99"));
    const auto rows = Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(Fields(rows.back()), Fields(LaneRow("A", 5, 2, 1, "       59.99")));
    EXPECT_TRUE(m_store.TimeRecordOpen());
}

TEST_F(HeatClearTest, ClearsThatMatchNothingDeleteNothing) {
    const auto before = AllFields(Rows());
    m_store.ClearHeatTimes(7, 1, "A"s);  // no such event
    m_store.ClearHeatTimes(5, 2, "C"s);  // no such meet
    m_store.ClearHeatTimes(5, 2, "a"s);  // meet codes compare exactly
    m_store.ClearHeatTimes(5, 2, ""s);
    // The replay sets no meet code: with init-db's query NULL matches no row.
    m_store.ClearHeatTimes(5, 2, std::nullopt);
    EXPECT_EQ(AllFields(Rows()), before);
}

TEST_F(HeatClearTest, UnsetMeetCodeIsNullForTheQueryToUse) {
    // A query that reads an unset meet code as "every meet", using the parameter twice.
    OtherConnection(m_host).SetQuerySql(
        std::string(kHeatQueryName),
        "SELECT ID FROM Time_Record WHERE Event_number = [Event number] AND Heat_number = "
        "[heat number] AND (Meet_code = [Meet code] OR [MEET CODE] IS NULL)");
    // A live clear first: the meet code it set must not stay set for the replay's clear.
    m_store.ClearHeatTimes(5, 2, "A"s);
    m_store.ClearHeatTimes(5, 2, std::nullopt);
    EXPECT_EQ(AllFields(Rows()),
              AllFields(RowsExcept([](const TimeRow& r) { return r.event == 5 && r.heat == 2; })));
}

TEST_F(HeatClearTest, QueryIsFetchedAfreshAtEveryUse) {
    OtherConnection other(m_host);
    // Changed while the database is open: the next clear follows the new text.
    other.SetQuerySql(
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
             // The undeclared name "Meet code" is an error, not ignored.
             Case{"SELECT * FROM Time_Record WHERE Event_number = [Event number] AND "
                  "Heat_number = [Heat number]",
                  "has no parameter \"Meet code\""},
             Case{"DELETE FROM Time_Record WHERE Meet_code = [Meet code]", "changes the database"},
             Case{"SELECT Meet_code FROM Time_Record WHERE Meet_code = [Meet code]",
                  "does not return the key ID"},
         }) {
        if (c.sql == nullptr) {
            other.Exec("DELETE FROM Stored_Query");
        } else {
            other.SetQuerySql(std::string(kHeatQueryName), c.sql);
        }
        const std::string error = ErrorOf([&] { m_store.ClearHeatTimes(5, 1, "A"s); });
        EXPECT_THAT(error, HasSubstr("Times for 1 event")) << c.error;
        EXPECT_THAT(error, HasSubstr(c.error));
        EXPECT_EQ(AllFields(Rows()), before) << c.error;
    }
}

TEST_F(HeatClearTest, ClearTimeRecordDeletesEveryMeetAndLeavesTheTableClosed) {
    ASSERT_TRUE(m_store.TimeRecordOpen());
    m_store.ClearTimeRecord();
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(m_store.TimeRecordOpen());
    EXPECT_THAT(ErrorOf([&] { m_store.AppendTime(LaneRow("A", 1, 1, 1)); }),
                HasSubstr("Time_Record is not open"));

    // On an empty table, with the table closed: nothing to delete, still closed after.
    m_store.ClearTimeRecord();
    EXPECT_FALSE(m_store.TimeRecordOpen());
    m_store.ClearHeatTimes(5, 2, "A"s);
    EXPECT_TRUE(Rows().empty());

    // Opened again, appending works as before.
    m_store.OpenTimeRecord();
    m_store.AppendTime(LaneRow("A", 1, 1, 1));
    EXPECT_EQ(AllFields(Rows()), AllFields({LaneRow("A", 1, 1, 1)}));
}

TEST_F(StoreTest, ReaderInAnotherConnectionNeitherBlocksNorSeesHalfWrites) {
    OpenForCapture();
    m_store.AppendTime(LaneRow("M", 1, 1, 1));

    OtherConnection reader(m_host);
    EXPECT_EQ(reader.Text("PRAGMA journal_mode"), "wal");
    // The meet software in the middle of a long read: its transaction keeps a snapshot.
    reader.Exec("BEGIN");
    EXPECT_EQ(reader.Count("SELECT count(*) FROM Time_Record"), 1);

    // With a rollback journal this append would wait for the reader and then fail.
    for (double lane = 2; lane <= 10; ++lane) m_store.AppendTime(LaneRow("M", 1, 1, lane));
    m_store.ClearHeatTimes(1, 1, "nobody"s);
    EXPECT_EQ(reader.Count("SELECT count(*) FROM Time_Record"), 1);
    reader.Exec("COMMIT");

    // Afterwards it sees every row complete.
    EXPECT_EQ(reader.Count("SELECT count(*) FROM Time_Record WHERE Lane_time = '     1:02.37' "
                           "AND Position = ' 1' AND Meet_code = 'M'"),
              10);
}

TEST_F(StoreTest, OpeningSwitchesAnOlderDatabaseToWal) {
    OtherConnection(m_host).Exec("PRAGMA journal_mode = DELETE");
    EXPECT_EQ(OtherConnection(m_host).Text("PRAGMA journal_mode"), "delete");
    m_store.Open(kWindowsPath);
    EXPECT_EQ(OtherConnection(m_host).Text("PRAGMA journal_mode"), "wal");
}

}  // namespace
}  // namespace ares
