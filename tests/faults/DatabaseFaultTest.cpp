// The results database fails under a running capture: locked by another program past the
// lock wait, its file removed, moved or replaced, made read-only, or the disk full. The poll
// goes on capturing; the times the database does not take wait in order in the journal and
// are stored once it takes them again (or, when it cannot heal, once the operator has put it
// right); nothing stored before is lost, no row is half written or stored twice, and the
// database stays sound.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "FaultTools.h"
#include "capture/CaptureReport.h"
#include "platform/FileExists.h"
#include "support/CaptureSessionFixture.h"
#include "support/ChildChecks.h"

namespace ares::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

class DatabaseFault : public CaptureSessionFixture {};

TEST_F(DatabaseFault, LockedByAnotherProgramTimesWaitInOrderAndAreStoredWhenItLetsGo) {
    Load();
    GoOnline(kYes, kYes);
    const std::string first = Heading("A", " 12", " 3") + Lane("1", " 1", "      30.00 ");
    Receive(first);
    ASSERT_EQ(Rows().size(), 1u);
    NewMessages();

    const std::string locked = Lane("2", " 1", "      31.00 ") + Heading("A", " 12", " 4") +
                               Lane("3", " 2", "    1:02.37 ");
    const std::string later = Lane("4", " 2", "    1:05.00 ");
    {
        ExclusiveLockHolder meetSoftware(DatabaseHost());
        Receive(locked);
        EXPECT_EQ(session.Status().timesWaiting, 2u);
        EXPECT_THAT(session.Status().databaseWords, HasSubstr("database is locked"));
        EXPECT_TRUE(session.StoreTimes());
        EXPECT_EQ(board.TimeText(3), "    1:02.37 ") << "the rest of the poll was still decoded";
        // Tried again at later ticks, still locked; capture goes on, and no box at all.
        Tick();
        Receive(later);
        Tick(TimeDelivery::kLongestRetryMs);
        EXPECT_EQ(session.Status().timesWaiting, 3u);
        EXPECT_THAT(DescribeCaptureStatus(session.Status()),
                    HasSubstr("3 times wait for the results database: Cannot add a time to "
                              "Time_Record: database is locked."));
        EXPECT_EQ(board.TimeText(4), "    1:05.00 ");
        // Kept on disk, in order.
        const TimeJournal kept(map.Drives(), kDatabasePath);
        EXPECT_EQ(kept.TimesWaiting(), 3u);
        EXPECT_EQ(kept.Front().write.row.laneTime, "      31.00 ");
    }
    EXPECT_EQ(Rows().size(), 1u);
    Tick(TimeDelivery::kLongestRetryMs);
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{Row("M1", "A", 12, 3, 1, 1, "      30.00 "),
                                              Row("M1", "A", 12, 3, 2, 1, "      31.00 "),
                                              Row("M1", "A", 12, 4, 3, 2, "    1:02.37 "),
                                              Row("M1", "A", 12, 4, 4, 2, "    1:05.00 ")}));
    EXPECT_EQ(session.Status().timesWaiting, 0u);
    EXPECT_EQ(DescribeCaptureStatus(session.Status()), "");
    EXPECT_FALSE(fs::exists(JournalHost())) << "the journal goes once nothing waits";
    EXPECT_TRUE(NewMessages().empty());
    EXPECT_EQ(Log(), first + "\r\n" + locked + "\r\n" + later + "\r\n");
    EXPECT_EQ(IntegrityCheck(DatabaseHost()), "ok");
}

// The program ends while times and a heat clear wait: the operator hears how many, the
// journal keeps them, and the next start with the same database says so and stores them
// first, before any new time, leaving the rows the stream leaves without the lock.
TEST_F(DatabaseFault, EndingWithTimesWaitingKeepsThemAndTheNextStartStoresThemFirst) {
    Load();
    GoOnline(kNo, kYes);
    Receive(Heading("A", "  2", " 1") + Lane("1", " 1", "      30.00 "));
    NewMessages();
    {
        ExclusiveLockHolder meetSoftware(DatabaseHost());
        Receive(Lane("2", " 1", "      31.00 ") + Heading("S", "  2", " 1") +
                Lane("0", " 0", "    0:00.00 "));
        desk.EndSession();
    }
    const auto atEnd = NewMessages();
    ASSERT_EQ(atEnd.size(), 1u);
    EXPECT_EQ(atEnd[0],
              "2 times and 1 heat clear still wait for the results database (Cannot add a time "
              "to Time_Record: database is locked). They are kept in " +
                  TimeJournal::WindowsPathFor(kDatabasePath) +
                  " and stored first when you next go online with this database and answer "
                  "Yes to \"Create results database?\".");
    EXPECT_EQ(lifetime.exitStatus, 0);
    EXPECT_EQ(Rows().size(), 1u);
    ASSERT_TRUE(fs::exists(JournalHost()));

    ResultsStore nextStore{map.Drives()};
    FakeSerial nextSerial;
    ScriptedOperator nextOperator;
    FakeLifetime nextLifetime;
    CaptureSession next{CapturePeers{map.Drives(), nextStore, nextSerial, board, timer}};
    OperatorDesk nextDesk{next, nextOperator, nextLifetime};
    nextDesk.Load(kDatabasePath, "M1");
    nextOperator.replies = {kNo, kYes};
    nextDesk.GoOnline();
    EXPECT_EQ(nextOperator.messages,
              (std::vector<std::string>{
                  kDatabasePath,
                  "2 times and 1 heat clear from an earlier session wait for this results "
                  "database in " +
                      TimeJournal::WindowsPathFor(kDatabasePath) +
                      ". They are stored first when you go online and answer Yes to \"Create "
                      "results database?\".",
                  "The 2 times and 1 heat clear of an earlier session that waited for the "
                  "results database are stored now.",
                  "Opening COM1 Settings 9600 N 8 1"}));
    nextSerial.queue = Heading("A", "  2", " 1") + Lane("3", " 1", "      32.00 ");
    nextDesk.PollTick();
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{Row("M1", "S", 2, 1, 0, 0, "    0:00.00 "),
                                              Row("M1", "A", 2, 1, 3, 1, "      32.00 ")}));
    EXPECT_FALSE(fs::exists(JournalHost()));
}

// Clear Database deletes every row; the times waiting came before it and go with them.
TEST_F(DatabaseFault, ClearingTheDatabaseWhileTimesWaitClearsThemToo) {
    Load();
    GoOnline(kNo, kYes);
    Receive(Heading("A", "  2", " 1") + Lane("1", " 1", "      30.00 "));
    {
        ExclusiveLockHolder meetSoftware(DatabaseHost());
        Receive(Lane("2", " 1", "      31.00 "));
    }
    NewMessages();
    desk.ClearDatabase();
    EXPECT_EQ(NewMessages(),
              std::vector<std::string>{"The 1 time that waited for the results database went "
                                       "with the rows the clear deleted, having come before it. "
                                       "The communications log still holds it."});
    Tick(TimeDelivery::kLongestRetryMs);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(session.Status().timesWaiting, 0u);
    Receive(Lane("3", " 1", "      32.00 "));
    EXPECT_EQ(Rows(), std::vector<StoredRow>{Row("M1", "A", 2, 1, 3, 1, "      32.00 ")});
}

// The meet software opens and closes the database all the time. When it closes its
// connection it deletes the database's journal if it finds itself the last user, which it
// must not while capture still writes there.
TEST_F(DatabaseFault, AnotherProgramReadingAndClosingLeavesTheJournalToTheCapture) {
    Load();
    GoOnline(kNo, kYes);
    Receive(Heading("A", "  2", " 1") + Lane("1", " 1", "      30.00 "));
    EXPECT_EQ(SqliteShell(DatabaseHost(), "SELECT count(*) FROM Time_Record"), "1\n");
    EXPECT_TRUE(fs::exists(DatabaseHost().string() + "-wal"));
    Receive(Lane("2", " 1", "      31.00 "));
    Receive(Lane("3", " 1", "      32.00 "));
    EXPECT_EQ(SqliteShell(DatabaseHost(), "SELECT count(*) FROM Time_Record"), "3\n")
        << "the times stored after the other program left are in the database it reads";
    EXPECT_EQ(NewMessages(), (std::vector<std::string>{"c:\\meet\\results.db",
                                                       "Opening COM1 Settings 9600 N 8 1"}));
}

// The file boxes ask whether a typed path exists; the operator may type the open database's.
// Asking must not release the engine's locks on it: the other program would then take itself
// for the last user, checkpoint and delete the journal, and later times would go astray.
TEST_F(DatabaseFault, AskingWhetherTheOpenDatabaseExistsLeavesItsLocks) {
    Load();
    GoOnline(kNo, kYes);
    Receive(Heading("A", "  2", " 1") + Lane("1", " 1", "      30.00 "));
    EXPECT_TRUE(FileExists(map.Drives(), "c:\\meet\\results.db"));
    EXPECT_EQ(SqliteShell(DatabaseHost(), "SELECT count(*) FROM Time_Record"), "1\n");
    EXPECT_TRUE(fs::exists(DatabaseHost().string() + "-wal"));
    Receive(Lane("2", " 1", "      31.00 "));
    EXPECT_EQ(SqliteShell(DatabaseHost(), "SELECT count(*) FROM Time_Record"), "2\n");
    EXPECT_EQ(NewMessages(), (std::vector<std::string>{"c:\\meet\\results.db",
                                                       "Opening COM1 Settings 9600 N 8 1"}));
}

// The start of a heat swum again clears its earlier times in its place among the writes
// that wait: after the times stored before it, before the times that follow it.
TEST_F(DatabaseFault, LockedByAnotherProgramWhileAHeatIsClearedTheClearWaitsInItsPlace) {
    Load();
    GoOnline(kNo, kYes);
    Receive(Heading("A", "  5", " 2") + Lane("1", " 1", "      30.00 ") +
            Lane("2", " 1", "      31.00 "));
    ASSERT_EQ(Rows().size(), 2u);
    NewMessages();
    {
        ExclusiveLockHolder meetSoftware(DatabaseHost());
        Receive(Heading("S", "  5", " 2") + Lane("0", " 0", "    0:00.00 "));
        EXPECT_EQ(session.Status().heatClearsWaiting, 1u);
        EXPECT_EQ(session.Status().timesWaiting, 1u);
        EXPECT_EQ(board.EventHeading(), "Event:   5") << "the board still starts the new race";
    }
    Tick(TimeDelivery::kLongestRetryMs);
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{Row("M1", "S", 5, 2, 0, 0, "    0:00.00 ")}));
    EXPECT_TRUE(NewMessages().empty());
    EXPECT_EQ(IntegrityCheck(DatabaseHost()), "ok");
    EXPECT_FALSE(session.Ended());
}

// What is done to the database's file or folder while the capture runs, and where the rows
// stored before can be found afterwards (nowhere when it was removed).
struct FileChange {
    std::string name;
    std::function<void(const fs::path& folder)> change;
    std::string earlierRowsIn;  // relative to the data home's drive c:, empty when gone
};

void PrintTo(const FileChange& c, std::ostream* out) {
    *out << c.name;
}

class DatabaseFileChanged : public DatabaseFault,
                            public ::testing::WithParamInterface<FileChange> {};

TEST_P(DatabaseFileChanged, IsNoticedBeforeATimeGoesAstrayAndTheTimesAreKept) {
    Load();
    GoOnline(kYes, kYes);
    const std::string first = Heading("A", "  7", " 1") + Lane("1", " 1", "      30.00 ");
    Receive(first);
    NewMessages();

    GetParam().change(MeetFolder());
    const std::string after = Lane("2", " 1", "      31.00 ") + Lane("3", " 1", "      32.00 ");
    Receive(after);
    // It cannot pass by itself: the operator is told once, plainly, and nothing more is
    // tried; the times wait in the journal, and so do those that follow.
    const auto shown = NewMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(shown[0], HasSubstr("The results database c:\\meet\\results.db"));
    EXPECT_THAT(shown[0], HasSubstr("has been removed, moved or replaced since it was opened"));
    EXPECT_THAT(shown[0], HasSubstr("Storing has stopped"));
    EXPECT_THAT(shown[0], HasSubstr("The 2 times not stored are kept in c:\\tmp\\ares-waiting-"));
    EXPECT_TRUE(session.Status().storingStopped);
    const std::string later = Lane("4", " 1", "      33.00 ");
    Receive(later);
    Tick(TimeDelivery::kLongestRetryMs);
    EXPECT_TRUE(NewMessages().empty()) << "told once";
    EXPECT_EQ(session.Status().timesWaiting, 3u);
    EXPECT_FALSE(session.Ended());
    EXPECT_EQ(Log(), first + "\r\n" + after + "\r\n" + later + "\r\n");

    if (!GetParam().earlierRowsIn.empty()) {
        const fs::path moved = map.C() / GetParam().earlierRowsIn;
        EXPECT_EQ(ReadStoredRows(moved),
                  (std::vector<StoredRow>{Row("M1", "A", 7, 1, 1, 1, "      30.00 ")}))
            << "nothing went to the file after it was moved";
        EXPECT_EQ(IntegrityCheck(moved), "ok");
    }
    if (fs::is_regular_file(DatabaseHost())) {
        EXPECT_TRUE(Rows().empty()) << "nothing went to the file put in its place";
    }
    desk.GoOffline();
    const auto atOffline = NewMessages();
    ASSERT_EQ(atOffline.size(), 1u);
    EXPECT_THAT(atOffline[0], HasSubstr("3 times still wait for the results database"));
    EXPECT_EQ(TimeJournal(map.Drives(), kDatabasePath).TimesWaiting(), 3u)
        << "the journal is kept for the next start";
    desk.EndSession();
    EXPECT_EQ(lifetime.exitStatus, 0);
}

void RemoveDatabaseFiles(const fs::path& folder) {
    for (const char* name : {"results.db", "results.db-wal", "results.db-shm"}) {
        fs::remove(folder / name);
    }
}

void MoveFolderAway(const fs::path& folder) {
    fs::rename(folder, folder.parent_path() / "meet-moved");
}

INSTANTIATE_TEST_SUITE_P(
    Table, DatabaseFileChanged,
    ::testing::Values(FileChange{"FileRemoved", RemoveDatabaseFiles, ""},
                      FileChange{"FolderRemoved", [](const fs::path& f) { fs::remove_all(f); }, ""},
                      FileChange{"FolderMovedAway", MoveFolderAway, "meet-moved/results.db"},
                      FileChange{"ReplacedByAFolder",
                                 [](const fs::path& f) {
                                     MoveFolderAway(f);
                                     fs::create_directories(f / "results.db");
                                 },
                                 "meet-moved/results.db"},
                      FileChange{"ReplacedByAnotherDatabase",
                                 [](const fs::path& f) {
                                     MoveFolderAway(f);
                                     fs::create_directories(f);
                                     CreateResultsDatabase(f / "results.db");
                                 },
                                 "meet-moved/results.db"}),
    [](const auto& info) { return info.param.name; });

TEST_F(DatabaseFault, MadeReadOnlyDuringTheSessionTheTimesWaitUntilItIsWritableAgain) {
    Load();
    GoOnline(kYes, kYes);
    Receive(Heading("A", "  3", " 1") + Lane("1", " 1", "      30.00 "));
    ASSERT_TRUE(fs::exists(DatabaseHost().string() + "-wal"));
    NewMessages();
    {
        ImmutableFiles readOnly;
        if (!readOnly.Set(DatabaseHost()) || !readOnly.Set(DatabaseHost().string() + "-wal") ||
            !readOnly.Set(MeetFolder())) {
            GTEST_SKIP() << "this file system or user cannot make files immutable";
        }
        Receive(Lane("2", " 1", "      31.00 "));
        EXPECT_EQ(session.Status().timesWaiting, 1u);
        EXPECT_THAT(session.Status().databaseWords, HasSubstr("Cannot add a time to Time_Record"));
    }
    Tick(TimeDelivery::kLongestRetryMs);
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{Row("M1", "A", 3, 1, 1, 1, "      30.00 "),
                                              Row("M1", "A", 3, 1, 2, 1, "      31.00 ")}));
    EXPECT_TRUE(NewMessages().empty());
    EXPECT_EQ(IntegrityCheck(DatabaseHost()), "ok");
    EXPECT_FALSE(session.Ended());
}

// The same where the user may not make files immutable (a container without the capability,
// say): the file system under the database turns read-only while the capture runs. Taking
// the write permission away would not do, as SQLite writes through the files it opened at
// load; instead a seccomp filter in a child process answers every later write to the
// database's files with EROFS, as a file system remounted read-only does.
TEST_F(DatabaseFault, FileSystemTurnedReadOnlyDuringTheSessionTheTimesWait) {
    RunInChild([&] {
        Load();
        GoOnline(kYes, kYes);
        const std::string first = Heading("A", "  3", " 1") + Lane("1", " 1", "      30.00 ");
        Receive(first);
        ASSERT_TRUE(fs::exists(DatabaseHost().string() + "-wal"));
        NewMessages();

        RefuseWritesAsAReadOnlyFileSystem(
            {DatabaseHost(), DatabaseHost().string() + "-wal", DatabaseHost().string() + "-shm"});
        const std::string refused = Lane("2", " 1", "      31.00 ");
        Receive(refused);
        const std::string later = Lane("4", " 2", "    1:05.00 ");
        Receive(later);
        Tick(TimeDelivery::kLongestRetryMs);
        EXPECT_TRUE(NewMessages().empty()) << "the status says it, for as long as it holds";
        EXPECT_EQ(session.Status().timesWaiting, 2u);
        EXPECT_THAT(session.Status().databaseWords, HasSubstr("Cannot add a time to Time_Record"));
        EXPECT_TRUE(session.StoreTimes());
        EXPECT_EQ(board.TimeText(4), "    1:05.00 ");
        EXPECT_EQ(Log(), first + "\r\n" + refused + "\r\n" + later + "\r\n");
        EXPECT_EQ(Rows(), (std::vector<StoredRow>{Row("M1", "A", 3, 1, 1, 1, "      30.00 ")}));
        EXPECT_EQ(TimeJournal(map.Drives(), kDatabasePath).TimesWaiting(), 2u);
        EXPECT_EQ(IntegrityCheck(DatabaseHost()), "ok");
    });
}

TEST_F(DatabaseFault, DiskFullWhileAppendingTheTimesWaitUntilThereIsRoom) {
    Load();
    GoOnline(kYes, kYes);
    const std::string first = Heading("A", "  9", " 2") + Lane("1", " 1", "      30.00 ");
    Receive(first);
    NewMessages();
    const auto wal = fs::file_size(DatabaseHost().string() + "-wal");
    const std::string full = Lane("2", " 1", "      31.00 ") + Lane("3", " 1", "      32.00 ");
    ASSERT_LT(fs::file_size(LogHost()) + full.size() + 2, wal) << "the log must still fit";
    {
        // Every file may grow up to the database's journal as it is now, and no further.
        FileSizeLimit diskFull(wal);
        Receive(full);
        Tick(TimeDelivery::kLongestRetryMs);
        EXPECT_EQ(session.Status().timesWaiting, 2u);
        EXPECT_THAT(session.Status().databaseWords, HasSubstr("Cannot add a time to Time_Record"));
    }
    EXPECT_TRUE(NewMessages().empty());
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{Row("M1", "A", 9, 2, 1, 1, "      30.00 ")}));
    Tick(TimeDelivery::kLongestRetryMs);
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{Row("M1", "A", 9, 2, 1, 1, "      30.00 "),
                                              Row("M1", "A", 9, 2, 2, 1, "      31.00 "),
                                              Row("M1", "A", 9, 2, 3, 1, "      32.00 ")}));
    EXPECT_EQ(IntegrityCheck(DatabaseHost()), "ok");
    EXPECT_EQ(Log(), first + "\r\n" + full + "\r\n");
    EXPECT_FALSE(session.Ended());
}

// The replay reads its times from a log, which stays: a failing database ends it as before,
// and the report says how far it came.
TEST_F(DatabaseFault, ReplayIntoADatabaseRemovedMidwaySaysHowFarItCame) {
    Load();
    session.SetStoreTimes(true);
    map.WriteFile("logs/replay.log",
                  Heading("S", "  4", " 1") + "\r\n" + Lane("1", " 1", "      30.00 ") + "\r\n" +
                      Heading("S", "  4", " 2") + Lane("2", " 1", "      31.00 ") + "\r\n");
    op.pickedFile = "c:\\logs\\replay.log";
    // The database goes while the second "halt" box is up.
    int halts = 0;
    op.onMessage = [&](const std::string& text) {
        if (text == "halt" && ++halts == 2) RemoveDatabaseFiles(MeetFolder());
    };
    NewMessages();
    desk.ReplayLog();
    const auto shown = NewMessages();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_THAT(shown[2], HasSubstr("has been removed, moved or replaced since it was opened"));
    EXPECT_THAT(shown[2], HasSubstr("The replay of c:\\logs\\replay.log stopped at line 3; the "
                                    "times it stored before that stay stored."));
    EXPECT_EQ(lifetime.exitStatus, 1);
}

}  // namespace
}  // namespace ares::testing
