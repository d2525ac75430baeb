#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/FileExists.h"
#include "support/ChildChecks.h"
#include "support/TempDriveMap.h"

namespace ares {
namespace {

namespace fs = std::filesystem;
using testing::TempDriveMap;

TEST(FileExists, AnswersForWindowsPathsThroughTheDriveMap) {
    TempDriveMap map;
    map.WriteFile("data/x.mdb", "content");
    const DriveMap& drives = map.Drives();

    EXPECT_TRUE(FileExists(drives, "c:\\data\\x.mdb"));
    EXPECT_TRUE(FileExists(drives, "C:\\data\\x.mdb"));
    EXPECT_TRUE(FileExists(drives, "\\data\\x.mdb"));
    EXPECT_TRUE(FileExists(drives, "data\\x.mdb"));
    EXPECT_TRUE(FileExists(drives, "c:\\tmp\\..\\data\\.\\x.mdb"));
    EXPECT_FALSE(FileExists(drives, "c:\\data\\X.mdb")) << "host names are case-sensitive";
    EXPECT_EQ(testing::ReadFile(map.C() / "data" / "x.mdb"), "content");
}

TEST(FileExists, FalseForWhatCannotBeOpenedAndCreatesNothing) {
    TempDriveMap map;
    map.WriteFile("data/x.mdb", "content");
    const DriveMap& drives = map.Drives();

    EXPECT_FALSE(FileExists(drives, "c:\\data\\missing.mdb"));
    EXPECT_FALSE(fs::exists(map.C() / "data" / "missing.mdb"));
    EXPECT_FALSE(FileExists(drives, "c:\\data"));
    EXPECT_FALSE(FileExists(drives, "c:\\data\\"));
    EXPECT_FALSE(FileExists(drives, ""));
    EXPECT_FALSE(FileExists(drives, "q:\\x.mdb"));
    EXPECT_FALSE(FileExists(drives, "c:\\data\\*.mdb"));
    EXPECT_FALSE(FileExists(drives, "c:/data/x.mdb"));
    EXPECT_FALSE(FileExists(drives, std::string("c:\\data\\x.mdb\0", 14)));
}

// Root reads every file, so the answer is asked for from a child process that gave its rights
// up, as the operator's program would ask.
TEST(FileExists, UnreadableFileIsFalse) {
    TempDriveMap map;
    const auto secret = map.WriteFile("data/secret.mdb", "x");
    map.WriteFile("data/open.mdb", "x");
    testing::HandOverToUnprivilegedUser(map.DataHome());
    fs::permissions(secret, fs::perms::none);
    testing::RunAsUnprivilegedUser([&] {
        EXPECT_TRUE(FileExists(map.Drives(), "c:\\data\\open.mdb")) << "the folder is reachable";
        EXPECT_FALSE(FileExists(map.Drives(), "c:\\data\\secret.mdb"));
    });
}

}  // namespace
}  // namespace ares
