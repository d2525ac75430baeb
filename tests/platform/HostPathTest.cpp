#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/DriveMap.h"
#include "platform/HostPath.h"
#include "support/TempDriveMap.h"

namespace ares {
namespace {

namespace fs = std::filesystem;

TEST(HostPath, HostPathsBecomePathsOnDriveZ) {
    EXPECT_EQ(WindowsPathForHost("/srv/meet/results.db"), "z:\\srv\\meet\\results.db");
    EXPECT_EQ(WindowsPathForHost("/srv/./meet/../results.db"), "z:\\srv\\results.db");
    EXPECT_EQ(WindowsPathForHost("/"), "z:\\");
    EXPECT_EQ(WindowsPathForHost("/a b/é.db"), "z:\\a b\\é.db");
    // A relative path is taken against the current folder.
    EXPECT_EQ(WindowsPathForHost("results.db"),
              WindowsPathForHost(fs::current_path() / "results.db"));
    EXPECT_THROW(WindowsPathForHost("/tmp/a\\b.db"), std::runtime_error);
}

TEST(HostPath, TheDriveMapLeadsBackToTheSameFile) {
    testing::TempDriveMap map;
    const fs::path file = map.WriteFile("deep/folder/results.db", "x");
    const auto resolved = map.Drives().Resolve(WindowsPathForHost(file));
    ASSERT_TRUE(resolved);
    EXPECT_TRUE(fs::equivalent(*resolved, file));
}

TEST(HostPath, AHostPathReachesItsFileWhateverStandsAtZ) {
    testing::TempDriveMap map;
    const fs::path file = map.WriteFile("meet/results.db", "x");
    const fs::path z = map.Drives().DosDevices() / "z:";
    EXPECT_EQ(WindowsPathForHost(map.Drives(), file), WindowsPathForHost(file));

    fs::remove(z);
    fs::create_directory_symlink(map.DataHome(), z);  // z: made the user's own drive
    const std::string windows = WindowsPathForHost(map.Drives(), file);
    EXPECT_EQ(windows, "\\\\?\\unix" + WindowsPathForHost(file).substr(2));
    const auto resolved = map.Drives().Resolve(windows);
    ASSERT_TRUE(resolved);
    EXPECT_TRUE(fs::equivalent(*resolved, file));
}

}  // namespace
}  // namespace ares
