// The results database fails under a running capture: locked by another program past the
// busy timeout, its file removed, moved or replaced, made read-only, or the disk full. The
// poll reports it, switches storing off and goes on capturing; nothing stored before is
// lost, no row is half written, and the database stays sound.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "FaultTools.h"
#include "platform/FileExists.h"
#include "support/CaptureSessionFixture.h"
#include "support/ChildChecks.h"

namespace ares::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

class DatabaseFault : public CaptureSessionFixture {};

TEST_F(DatabaseFault, LockedByAnotherProgramWhileAppending) {
    Load();
    GoOnline(kYes, kYes);
    const std::string first = Heading("A", " 12", " 3") + Lane("1", " 1", "      30.00 ");
    Receive(first);
    ASSERT_EQ(Rows().size(), 1u);
    NewMessages();

    const std::string locked = Lane("2", " 1", "      31.00 ") + Heading("A", " 12", " 4") +
                               Lane("3", " 2", "    1:02.37 ");
    {
        ExclusiveLockHolder meetSoftware(DatabaseHost());
        Receive(locked);
    }
    const auto shown = NewMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(shown[0], HasSubstr("Cannot add a time to Time_Record"));
    EXPECT_THAT(shown[0], HasSubstr("database is locked"));
    EXPECT_THAT(shown[0], HasSubstr("Storing is switched off"));
    EXPECT_THAT(shown[0], HasSubstr("event 12 heat 3 lane 2 lap 1 time 31.00"));
    EXPECT_THAT(shown[0], HasSubstr("event 12 heat 4 lane 3 lap 2 time 1:02.37"));
    EXPECT_THAT(shown[0], HasSubstr("They are in the communications log c:\\tmp\\ares.log."));
    EXPECT_FALSE(session.Ended());
    EXPECT_FALSE(session.StoreTimes());
    EXPECT_FALSE(store.TimeRecordOpen());
    EXPECT_EQ(board.TimeText(3), "    1:02.37 ") << "the rest of the poll was still decoded";
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{Row("M1", "A", 12, 3, 1, 1, "      30.00 ")}));
    EXPECT_EQ(IntegrityCheck(DatabaseHost()), "ok");

    // Capture goes on: shown and logged, not stored, and no box at every poll.
    const std::string later = Lane("4", " 2", "    1:05.00 ");
    Receive(later);
    EXPECT_TRUE(NewMessages().empty());
    EXPECT_EQ(board.TimeText(4), "    1:05.00 ");
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Log(), first + "\r\n" + locked + "\r\n" + later + "\r\n");

    // Going online again with Yes stores again.
    session.GoOffline();
    GoOnline(kYes, kYes);
    Receive(Heading("A", " 12", " 4") + Lane("5", " 2", "    1:06.00 "));
    ASSERT_EQ(Rows().size(), 2u);
    EXPECT_EQ(Rows()[1], Row("M1", "A", 12, 4, 5, 2, "    1:06.00 "));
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

TEST_F(DatabaseFault, LockedByAnotherProgramWhileAHeatIsCleared) {
    Load();
    GoOnline(kNo, kYes);
    Receive(Heading("A", "  5", " 2") + Lane("1", " 1", "      30.00 ") +
            Lane("2", " 1", "      31.00 "));
    const auto before = Rows();
    ASSERT_EQ(before.size(), 2u);
    NewMessages();

    {
        ExclusiveLockHolder meetSoftware(DatabaseHost());
        Receive(Heading("S", "  5", " 2") + Lane("0", " 0", "    0:00.00 "));
    }
    const auto shown = NewMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(shown[0], HasSubstr("database is locked"));
    EXPECT_THAT(shown[0], HasSubstr("The earlier times of event 5 heat 2 may not all have been "
                                    "deleted."));
    EXPECT_THAT(shown[0], HasSubstr("Storing is switched off"));
    EXPECT_THAT(shown[0], HasSubstr("event 5 heat 2 lane 0 lap 0 time 0:00.00"));
    EXPECT_THAT(shown[0], HasSubstr("No communications log is open: they are only in this "
                                    "message and on the lane board."));
    // No time of the new start was added to the old heat's times.
    EXPECT_EQ(Rows(), before);
    EXPECT_EQ(IntegrityCheck(DatabaseHost()), "ok");
    EXPECT_EQ(board.EventHeading(), "Event:   5") << "the board still starts the new race";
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

TEST_P(DatabaseFileChanged, IsNoticedBeforeATimeGoesAstray) {
    Load();
    GoOnline(kYes, kYes);
    const std::string first = Heading("A", "  7", " 1") + Lane("1", " 1", "      30.00 ");
    Receive(first);
    NewMessages();

    GetParam().change(MeetFolder());
    const std::string after = Lane("2", " 1", "      31.00 ") + Lane("3", " 1", "      32.00 ");
    Receive(after);
    const auto shown = NewMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(shown[0], HasSubstr("The results database c:\\meet\\results.db"));
    EXPECT_THAT(shown[0], HasSubstr("has been removed, moved or replaced since it was opened"));
    EXPECT_THAT(shown[0], HasSubstr("event 7 heat 1 lane 2 lap 1 time 31.00"));
    EXPECT_THAT(shown[0], HasSubstr("event 7 heat 1 lane 3 lap 1 time 32.00"));
    EXPECT_THAT(shown[0], HasSubstr("They are in the communications log c:\\tmp\\ares.log."));
    EXPECT_FALSE(session.StoreTimes());
    EXPECT_FALSE(session.Ended());
    EXPECT_EQ(Log(), first + "\r\n" + after + "\r\n");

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
    session.GoOffline();
    session.EndSession();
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

TEST_F(DatabaseFault, MadeReadOnlyDuringTheSession) {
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
    }
    const auto shown = NewMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(shown[0], HasSubstr("Cannot add a time to Time_Record"));
    EXPECT_THAT(shown[0], HasSubstr("Storing is switched off"));
    EXPECT_THAT(shown[0], HasSubstr("lane 2 lap 1 time 31.00"));
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{Row("M1", "A", 3, 1, 1, 1, "      30.00 ")}));
    EXPECT_EQ(IntegrityCheck(DatabaseHost()), "ok");
    EXPECT_FALSE(session.Ended());
}

// The same where the user may not make files immutable (a container without the capability,
// say): the file system under the database turns read-only while the capture runs. Taking
// the write permission away would not do, as SQLite writes through the files it opened at
// load; instead a seccomp filter in a child process answers every later write to the
// database's files with EROFS, as a file system remounted read-only does.
TEST_F(DatabaseFault, FileSystemTurnedReadOnlyDuringTheSession) {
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
        const auto shown = NewMessages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_THAT(shown[0], HasSubstr("Cannot add a time to Time_Record"));
        EXPECT_THAT(shown[0], HasSubstr("Storing is switched off"));
        EXPECT_THAT(shown[0], HasSubstr("event 3 heat 1 lane 2 lap 1 time 31.00"));
        EXPECT_THAT(shown[0], HasSubstr("They are in the communications log c:\\tmp\\ares.log."));
        EXPECT_FALSE(session.StoreTimes());
        EXPECT_FALSE(session.Ended());

        // Capture goes on: shown and logged, not stored, and no box at every poll.
        const std::string later = Lane("4", " 2", "    1:05.00 ");
        Receive(later);
        EXPECT_TRUE(NewMessages().empty());
        EXPECT_EQ(board.TimeText(4), "    1:05.00 ");
        EXPECT_EQ(Log(), first + "\r\n" + refused + "\r\n" + later + "\r\n");
        EXPECT_EQ(Rows(), (std::vector<StoredRow>{Row("M1", "A", 3, 1, 1, 1, "      30.00 ")}));
        EXPECT_EQ(IntegrityCheck(DatabaseHost()), "ok");
    });
}

TEST_F(DatabaseFault, DiskFullWhileAppending) {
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
    }
    const auto shown = NewMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(shown[0], HasSubstr("Cannot add a time to Time_Record"));
    EXPECT_THAT(shown[0], HasSubstr("Storing is switched off"));
    EXPECT_THAT(shown[0], HasSubstr("event 9 heat 2 lane 2 lap 1 time 31.00"));
    EXPECT_THAT(shown[0], HasSubstr("event 9 heat 2 lane 3 lap 1 time 32.00"));
    EXPECT_THAT(shown[0], HasSubstr("They are in the communications log c:\\tmp\\ares.log."));
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{Row("M1", "A", 9, 2, 1, 1, "      30.00 ")}));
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
    session.ReplayLog();
    const auto shown = NewMessages();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_THAT(shown[2], HasSubstr("has been removed, moved or replaced since it was opened"));
    EXPECT_THAT(shown[2], HasSubstr("The replay of c:\\logs\\replay.log stopped at line 3; the "
                                    "times it stored before that stay stored."));
    EXPECT_EQ(lifetime.exitStatus, 1);
}

}  // namespace
}  // namespace ares::testing
