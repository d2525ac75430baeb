// The communications log fails: the disk fills up while a poll writes to it, or its folder
// is missing or not writable when a session opens it. A poll whose log line failed still
// decodes, stores and shows its bytes; the log keeps every line written before.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "FaultTools.h"
#include "support/CaptureSessionFixture.h"
#include "support/ChildChecks.h"

namespace ares::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class LogFault : public CaptureSessionFixture {};

TEST_F(LogFault, DiskFullWhileLoggingKeepsStoringTheTimes) {
    // A long log from earlier sessions, so that the database's files stay well below it.
    const std::string earlier(256 * 1024, 'x');
    map.WriteFile("tmp/ares.log", earlier + "\r\n");
    Load();
    GoOnline(kYes, kYes);
    const std::string first = Heading("A", "  4", " 1") + Lane("1", " 1", "      30.00 ");
    Receive(first);
    const std::string logged = earlier + "\r\n<Start of Session>\r\n" + first + "\r\n";
    ASSERT_EQ(Log(), logged);
    ASSERT_LT(fs::file_size(DatabaseHost().string() + "-wal"), logged.size());
    NewMessages();

    const std::string full = Lane("2", " 1", "      31.00 ") + Heading("A", "  4", " 2") +
                             Lane("3", " 1", "      32.00 ");
    {
        // Room for ten more bytes in the log.
        FileSizeLimit diskFull(logged.size() + 10);
        Receive(full);
    }
    const auto shown = NewMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(shown[0], StartsWith("Cannot write to the communications log c:\\tmp\\ares.log"));
    EXPECT_THAT(shown[0], HasSubstr("File too large"));
    EXPECT_THAT(shown[0], HasSubstr("The communications log is closed; it keeps every line "
                                    "written before this failure. Capture goes on without a log. "
                                    "The times go on being stored in the results database."));
    EXPECT_FALSE(session.LogOpen());
    EXPECT_FALSE(session.Ended());
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{Row("M1", "A", 4, 1, 1, 1, "      30.00 "),
                                              Row("M1", "A", 4, 1, 2, 1, "      31.00 "),
                                              Row("M1", "A", 4, 2, 3, 1, "      32.00 ")}))
        << "the poll whose log line failed still stored its times";
    EXPECT_EQ(Log(), logged + full.substr(0, 10)) << "the lines before stay whole";

    // Later polls store without trying the log again.
    Receive(Lane("4", " 1", "      33.00 "));
    EXPECT_EQ(Rows().size(), 4u);
    EXPECT_TRUE(NewMessages().empty());
    EXPECT_EQ(Log(), logged + full.substr(0, 10));
    EXPECT_EQ(IntegrityCheck(DatabaseHost()), "ok");
}

// The disk is full for the log, the database and the journal alike: the operator hears of
// the log and of the journal, the times wait in memory, and once there is room again they are
// written to the journal and stored, none lost.
TEST_F(LogFault, DiskFullForTheLogTheDatabaseAndTheJournalLosesNoTime) {
    Load();
    GoOnline(kYes, kYes);
    const std::string first = Heading("A", "  6", " 3") + Lane("1", " 1", "      30.00 ");
    Receive(first);
    NewMessages();
    const auto logSize = fs::file_size(LogHost());
    ASSERT_LT(logSize, fs::file_size(DatabaseHost().string() + "-wal"));
    {
        FileSizeLimit diskFull(logSize);
        Receive(Lane("2", " 1", "      31.00 ") + Lane("3", " 2", "    1:01.00 "));
        const auto shown = NewMessages();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_THAT(shown[0], StartsWith("Cannot write to the communications log"));
        EXPECT_THAT(shown[1], StartsWith("Cannot write the journal c:\\tmp\\ares-waiting-"));
        EXPECT_THAT(shown[1], HasSubstr("2 times waiting for the results database are kept in "
                                        "memory only"));
        EXPECT_EQ(session.Status().notOnDisk, 2u);
        EXPECT_EQ(board.TimeText(3), "    1:01.00 ");
    }
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{Row("M1", "A", 6, 3, 1, 1, "      30.00 ")}));
    Tick(TimeDelivery::kLongestRetryMs);
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{Row("M1", "A", 6, 3, 1, 1, "      30.00 "),
                                              Row("M1", "A", 6, 3, 2, 1, "      31.00 "),
                                              Row("M1", "A", 6, 3, 3, 2, "    1:01.00 ")}));
    EXPECT_EQ(session.Status().notOnDisk, 0u);
    EXPECT_EQ(Log(), first + "\r\n");
    EXPECT_EQ(IntegrityCheck(DatabaseHost()), "ok");
    EXPECT_FALSE(session.Ended());
}

// What keeps the log from opening at go-online. Nothing is captured yet in the new session,
// so the program reports it and ends as always; an earlier session's work stays.
struct LogOpening {
    std::string name;
    bool logExistedBefore;
    // Breaks the log folder; false when this machine cannot (the test is then skipped).
    std::function<bool(const fs::path& tmp, ImmutableFiles& immutable)> breakIt;
    std::string reason;
    // Run as the operator's user in a child process, where permission bits hold; root ignores
    // them, so the other cases use the immutable attribute.
    bool asUnprivilegedUser = false;
};

void PrintTo(const LogOpening& c, std::ostream* out) {
    *out << c.name;
}

class LogCannotOpen : public LogFault, public ::testing::WithParamInterface<LogOpening> {};

TEST_P(LogCannotOpen, AtGoOnlineIsReportedAndEndsWithEarlierWorkKept) {
    const auto twoSessions = [&] {
        Load();
        GoOnline(GetParam().logExistedBefore ? kYes : kNo, kYes);
        const std::string first = Heading("A", "  8", " 1") + Lane("1", " 1", "      30.00 ");
        Receive(first);
        desk.GoOffline();
        NewMessages();

        ImmutableFiles immutable;
        if (!GetParam().breakIt(map.C() / "tmp", immutable)) {
            GTEST_SKIP() << "this file system or user cannot make files immutable";
        }
        GoOnline(kYes, kYes);
        const auto shown = NewMessages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_THAT(shown[0], StartsWith("Cannot open the communications log c:\\tmp\\ares.log"));
        EXPECT_THAT(shown[0], HasSubstr(GetParam().reason));
        EXPECT_TRUE(session.Ended());
        EXPECT_EQ(lifetime.exitStatus, 1);
        EXPECT_FALSE(serial.IsOpen()) << "the port was not opened";
        EXPECT_EQ(Rows(), (std::vector<StoredRow>{Row("M1", "A", 8, 1, 1, 1, "      30.00 ")}));
        EXPECT_EQ(IntegrityCheck(DatabaseHost()), "ok");
        immutable.ClearAll();
        if (GetParam().logExistedBefore) {
            EXPECT_EQ(Log(), first + "\r\n");
        }
    };
    if (GetParam().asUnprivilegedUser) {
        HandOverToUnprivilegedUser(map.DataHome());
        RunAsUnprivilegedUser(twoSessions);
    } else {
        twoSessions();
    }
}

// Takes the write permission away from a file or folder (for its owner too).
bool WithoutWritePermission(const fs::path& path) {
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    return true;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LogCannotOpen,
    ::testing::Values(
        LogOpening{"FolderMissing", false,
                   [](const fs::path& tmp, ImmutableFiles&) { return fs::remove_all(tmp) > 0; },
                   "No such file or directory"},
        LogOpening{
            "FolderNotWritable", false,
            [](const fs::path& tmp, ImmutableFiles& immutable) { return immutable.Set(tmp); },
            "Operation not permitted"},
        LogOpening{"LogNotWritable", true,
                   [](const fs::path& tmp, ImmutableFiles& immutable) {
                       return immutable.Set(tmp / "ares.log");
                   },
                   "Operation not permitted"},
        // Another user's link in the log's place is never written through: the file it
        // names (here the earlier log, moved) keeps its bytes.
        LogOpening{"LogIsASymbolicLink", true,
                   [](const fs::path& tmp, ImmutableFiles&) {
                       fs::rename(tmp / "ares.log", tmp / "elsewhere.log");
                       fs::create_symlink(tmp / "elsewhere.log", tmp / "ares.log");
                       return true;
                   },
                   "it is a symbolic link, and the program does not write through links"},
        LogOpening{"FolderWithoutWritePermission", false,
                   [](const fs::path& tmp, ImmutableFiles&) { return WithoutWritePermission(tmp); },
                   "Permission denied", true},
        LogOpening{"LogWithoutWritePermission", true,
                   [](const fs::path& tmp, ImmutableFiles&) {
                       return WithoutWritePermission(tmp / "ares.log");
                   },
                   "Permission denied", true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace ares::testing
