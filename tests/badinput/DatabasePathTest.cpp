// Results databases whose paths hold spaces, quotes and names beyond ASCII, reached through
// drive c: and, for any host path, through drive z:. The capture opens them and stores into
// them; a name no Windows path can hold is refused with a text that names it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/HostPath.h"
#include "support/CaptureSessionFixture.h"

namespace ares::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A name for the case and the path of the database under the folder it is put in, '/' between
// host folders.
struct PathCase {
    std::string name;
    std::string relative;
};

class DatabasePaths : public CaptureSessionFixture, public ::testing::WithParamInterface<PathCase> {
protected:
    // Loads the database at a Windows path, stores one time and ends.
    void CaptureInto(const std::string& windowsPath) {
        desk.Load(windowsPath, "M1");
        GoOnline(kNo, kYes);
        Receive(Heading("A", "  1", " 1") + Lane("1", " 1", "      30.00 "));
        desk.EndSession();
    }
};

TEST_P(DatabasePaths, OpenAndStoreOnDriveC) {
    const std::string& relative = GetParam().relative;
    const fs::path host = map.C() / relative;
    fs::create_directories(host.parent_path());
    CreateResultsDatabase(host);
    std::string windowsPath = "c:\\" + relative;
    std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
    CaptureInto(windowsPath);
    EXPECT_EQ(op.messages.front(), windowsPath);
    EXPECT_EQ(lifetime.exitStatus, 0) << op.messages.back();
    EXPECT_EQ(ReadStoredRows(host).size(), 1u);
}

TEST_P(DatabasePaths, OpenAndStoreThroughDriveZ) {
    const fs::path host = map.DataHome() / "elsewhere" / GetParam().relative;
    fs::create_directories(host.parent_path());
    CreateResultsDatabase(host);
    CaptureInto(WindowsPathForHost(host));
    EXPECT_EQ(lifetime.exitStatus, 0) << op.messages.back();
    EXPECT_EQ(ReadStoredRows(host).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DatabasePaths,
    ::testing::Values(
        PathCase{"Blanks", "meet data/results 2026.db"},
        PathCase{"Apostrophes", "O'Brien's meet/it's results.db"},
        PathCase{"WesternEuropean", "Z\xc3\xbcrich/r\xc3\xa9sultats \xc3\xa9t\xc3\xa9.db"},
        PathCase{"GreekAndJapanese",
                 "\xce\x91\xce\xb8\xce\xae\xce\xbd\xce\xb1/\xe6\x9d\xb1\xe4\xba\xac.db"},
        PathCase{"Punctuation", "#1 [heats] & 100%/a;b,c=d.db"}),
    [](const auto& info) { return info.param.name; });

// Names a Windows path cannot hold: the host allows them, the capture window cannot reach
// them, and says which path it could not open.
class UnreachableNames : public DatabasePaths {};

TEST_P(UnreachableNames, AreRefusedByName) {
    const fs::path host = map.DataHome() / "elsewhere" / GetParam().relative;
    fs::create_directories(host.parent_path());
    CreateResultsDatabase(host);
    const std::string windowsPath = WindowsPathForHost(host);
    desk.Load(windowsPath, "M1");
    ASSERT_EQ(op.messages.size(), 2u);
    EXPECT_THAT(op.messages[1], HasSubstr(windowsPath));
    EXPECT_THAT(op.messages[1], HasSubstr("names no place on this machine"));
    EXPECT_EQ(lifetime.exitStatus, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, UnreachableNames,
                         ::testing::Values(PathCase{"DoubleQuotes", "say \"cheese\".db"},
                                           PathCase{"QuestionMark", "what?.db"},
                                           PathCase{"Asterisk", "a*b.db"},
                                           PathCase{"AngleBrackets", "a<b>.db"},
                                           PathCase{"Bar", "pipe|d.db"},
                                           PathCase{"Tab", "tab\there.db"}),
                         [](const auto& info) { return info.param.name; });

TEST(DatabasePathNames, ABackslashInAHostNameHasNoWindowsPath) {
    EXPECT_THROW(WindowsPathForHost("/srv/meet\\results.db"), std::runtime_error);
}

}  // namespace
}  // namespace ares::testing
