// The journal of the writes that wait for the results database: what it writes is read back
// exactly, whatever the bytes; torn and repeated lines are passed over; the marks of what
// reached the database are followed; nothing of another database is touched.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "capture/TimeJournal.h"
#include "support/TempDriveMap.h"

namespace ares::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr const char* kDatabase = "c:\\meet\\results.db";

DatabaseWrite Time(std::optional<std::string> meet, double lane, std::string laneTime) {
    DatabaseWrite write;
    write.row = TimeRow{std::move(meet), "1", "A", "T", 5, 2, lane, 1, std::move(laneTime), " 1"};
    return write;
}

DatabaseWrite Clear(double event, double heat, std::string meet) {
    DatabaseWrite write;
    write.kind = DatabaseWrite::Kind::ClearHeat;
    write.row.event = event;
    write.row.heat = heat;
    write.row.meetCode = std::move(meet);
    return write;
}

// A write as its fields read, for comparing.
std::string Shown(const DatabaseWrite& write) {
    const TimeRow& r = write.row;
    std::string text = write.kind == DatabaseWrite::Kind::ClearHeat ? "clear|" : "time|";
    text += (r.meetCode ? "<" + *r.meetCode + ">" : "-") + "|" + r.messageType + "|" +
            r.kindOfTime + "|" + r.timeType + "|" + r.laneTime + "|" + r.position;
    for (double n : {r.event, r.heat, r.lane, r.lap}) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "|%a", n);
        text += buffer;
    }
    return text;
}

class TimeJournalTest : public ::testing::Test {
protected:
    fs::path Host() const {
        const std::string windows = TimeJournal::WindowsPathFor(kDatabase);
        return map.C() / "tmp" / windows.substr(windows.rfind('\\') + 1);
    }

    // Every write the journal on disk holds, as a new run reads it.
    std::vector<std::string> ReadBack() const {
        TimeJournal journal(map.Drives(), kDatabase);
        std::vector<std::string> shown;
        while (!journal.Empty()) {
            shown.push_back(Shown(journal.Front().write) +
                            (journal.Front().ticket ? " ticket " + *journal.Front().ticket : ""));
            journal.MarkStored();
        }
        return shown;
    }

    TempDriveMap map;
};

TEST_F(TimeJournalTest, EveryByteAndEveryNumberIsReadBackAsWritten) {
    std::vector<DatabaseWrite> writes;
    std::string everyByte;
    for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
    DatabaseWrite raw = Time("M \"1\" \\ \t\r\n\0"s, 0.1, everyByte);
    raw.row.messageType = "\0"s;
    raw.row.kindOfTime = "\x04";
    raw.row.timeType = "\xff";
    raw.row.position = "  ";
    raw.row.event = -3.5;
    raw.row.heat = 1e300;
    raw.row.lap = std::numeric_limits<double>::infinity();
    writes.push_back(raw);
    writes.push_back(Time(std::nullopt, 2, "      31.00 "));  // the table's default meet code
    writes.push_back(Clear(5, 2, ""));
    writes.push_back(Time("", 3, ""));
    {
        TimeJournal journal(map.Drives(), kDatabase);
        for (const DatabaseWrite& write : writes) journal.Add(write);
        EXPECT_EQ(journal.TimesWaiting(), 3u);
        EXPECT_EQ(journal.HeatClearsWaiting(), 1u);
        EXPECT_EQ(journal.NotOnDisk(), 4u);
        journal.Flush();
        EXPECT_EQ(journal.NotOnDisk(), 0u);
    }
    std::vector<std::string> expected;
    for (const DatabaseWrite& write : writes) expected.push_back(Shown(write));
    EXPECT_EQ(ReadBack(), expected);
    // Its first line names the database; it is text a person can read.
    EXPECT_TRUE(
        ReadFile(Host()).starts_with("ARES waiting times for\t\"c:\\x5cmeet\\x5cresults.db\"\t#"));
}

TEST_F(TimeJournalTest, WritesReachingTheDatabaseAreTakenOffAndTheFileGoesWhenNothingWaits) {
    TimeJournal journal(map.Drives(), kDatabase);
    journal.Add(Time("M1", 1, "a"));
    journal.Add(Time("M1", 2, "b"));
    journal.Add(Time("M1", 3, "c"));
    journal.Flush();
    journal.MarkStored();
    journal.Flush();
    EXPECT_EQ(ReadBack().size(), 2u);
    // About to commit the second write: on disk at once, with its ticket.
    journal.MarkSending("row 17");
    EXPECT_EQ(ReadBack().front(), Shown(Time("M1", 2, "b")) + " ticket row 17");
    journal.MarkStored();
    journal.MarkStored();
    journal.Flush();
    EXPECT_TRUE(journal.Empty());
    EXPECT_FALSE(fs::exists(Host()));
    // A new file, numbered from 1 again.
    journal.Add(Time("M1", 4, "d"));
    journal.Flush();
    EXPECT_EQ(ReadBack(), std::vector<std::string>{Shown(Time("M1", 4, "d"))});
}

// A line torn by a full disk or a crash, a line written twice after a failed write, and a
// line spoilt on the disk are passed over; the marks are followed.
TEST_F(TimeJournalTest, TornRepeatedAndSpoiltLinesArePassedOver) {
    {
        TimeJournal journal(map.Drives(), kDatabase);
        journal.Add(Time("M1", 1, "a"));
        journal.Add(Time("M1", 2, "b"));
        journal.Add(Time("M1", 3, "c"));
        journal.Add(Time("M1", 4, "d"));
        journal.Flush();
    }
    std::string bytes = ReadFile(Host());
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2) {
        lines.push_back(bytes.substr(at, end + 2 - at));
    }
    ASSERT_EQ(lines.size(), 5u);  // the header and four writes
    std::string spoilt = lines[3];
    spoilt[spoilt.find("\"c\"") + 1] = 'x';
    // Write 2 again (as after a failed write); write 3 spoilt; write 4 torn at the end.
    map.WriteFile(
        Host().lexically_relative(map.C()).string(),
        lines[0] + lines[1] + lines[2] + lines[2] + spoilt + "\r\n" + lines[4].substr(0, 20));
    EXPECT_EQ(ReadBack(),
              (std::vector<std::string>{Shown(Time("M1", 1, "a")), Shown(Time("M1", 2, "b"))}));
}

// "sending" says that every write before it is in the database and that its own commit
// was about to be sent; "unsure" only gives a write its ticket.
TEST_F(TimeJournalTest, MarksLeftByAnEndedRunAreFollowed) {
    {
        TimeJournal journal(map.Drives(), kDatabase);
        journal.Add(Time("M1", 1, "a"));
        journal.Add(Time("M1", 2, "b"));
        journal.Add(Time("M1", 3, "c"), "transaction 99");
        journal.Flush();
        journal.MarkStored();  // not flushed: the program was killed before
        journal.MarkSending("row 5");
    }
    EXPECT_EQ(ReadBack(),
              (std::vector<std::string>{Shown(Time("M1", 2, "b")) + " ticket row 5",
                                        Shown(Time("M1", 3, "c")) + " ticket transaction 99"}));
}

TEST_F(TimeJournalTest, AJournalOfAnotherDatabaseIsLeftAlone) {
    EXPECT_EQ(TimeJournal::WindowsPathFor("C:\\MEET\\Results.db"),
              TimeJournal::WindowsPathFor(kDatabase));
    EXPECT_NE(TimeJournal::WindowsPathFor("c:\\meet\\other.db"),
              TimeJournal::WindowsPathFor(kDatabase));
    {
        TimeJournal other(map.Drives(), "c:\\meet\\other.db");
        other.Add(Time("M1", 1, "a"));
        other.Flush();
        fs::rename(map.C() / "tmp" / TimeJournal::WindowsPathFor("c:\\meet\\other.db").substr(7),
                   Host());
    }
    const std::string before = ReadFile(Host());
    TimeJournal journal(map.Drives(), kDatabase);
    EXPECT_TRUE(journal.Empty());
    EXPECT_NE(journal.Problem().find("holds the times of another results database"),
              std::string::npos)
        << journal.Problem();
    journal.Add(Time("M1", 2, "b"));
    EXPECT_THROW(journal.Flush(), std::runtime_error);
    EXPECT_EQ(ReadFile(Host()), before);
}

}  // namespace
}  // namespace ares::testing
