#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/DriveMap.h"
#include "support/TempDriveMap.h"

namespace ares {
namespace {

namespace fs = std::filesystem;
using testing::TempDriveMap;

TEST(DriveMap, LaysOutThePrefixOnFirstUse) {
    TempDriveMap map;
    const fs::path prefix = map.DataHome() / "ares-capture";
    EXPECT_EQ(map.Drives().Prefix(), prefix);
    EXPECT_TRUE(fs::is_directory(prefix / "drive_c" / "tmp"));
    EXPECT_EQ(fs::read_symlink(prefix / "dosdevices" / "z:"), fs::path("/"));
    EXPECT_EQ(map.Drives().Drives(), (std::vector<char>{'c', 'z'}));

    // A second map on the same folder keeps what is there.
    fs::remove(prefix / "dosdevices" / "z:");
    DriveMap again(map.DataHome());
    EXPECT_EQ(again.Drives(), (std::vector<char>{'c'}));
}

struct ResolveCase {
    std::string windows;
    std::optional<std::string> hostUnderC;  // relative to drive_c; nothing = cannot resolve
};

class ResolveCases : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveCases, MapsWindowsPathsOntoDriveC) {
    TempDriveMap map;
    const auto host = map.Drives().Resolve(GetParam().windows);
    if (!GetParam().hostUnderC) {
        EXPECT_EQ(host, std::nullopt) << GetParam().windows;
        return;
    }
    ASSERT_TRUE(host) << GetParam().windows;
    const std::string& under = *GetParam().hostUnderC;
    EXPECT_EQ(*host, under.empty() ? map.C() : map.C() / under) << GetParam().windows;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResolveCases,
    ::testing::Values(ResolveCase{"c:\\tmp\\ares.log", "tmp/ares.log"},
                      ResolveCase{"C:\\tmp\\ares.log", "tmp/ares.log"},
                      ResolveCase{"\\aresmeetcode.ini",
                                  "aresmeetcode.ini"},  // root of the current drive
                      ResolveCase{"\\ares_online.mdb", "ares_online.mdb"},
                      ResolveCase{"data\\x.mdb", "data/x.mdb"},  // against the working folder c:\ .
                      ResolveCase{"c:data\\x.mdb", "data/x.mdb"},  // drive-relative
                      ResolveCase{"c:\\a\\..\\..\\..\\b", "b"},    // .. stops at the root
                      ResolveCase{"c:\\a\\.\\b\\\\c", "a/b/c"}, ResolveCase{"c:\\", ""},
                      ResolveCase{"c:", ""}, ResolveCase{"\\", ""}, ResolveCase{"", std::nullopt},
                      ResolveCase{"q:\\x", std::nullopt},  // unknown drive
                      ResolveCase{":\\x", std::nullopt},   // colon without a letter
                      ResolveCase{"1:\\x", std::nullopt}, ResolveCase{"c:\\a:b", std::nullopt},
                      ResolveCase{"c:/data/x.mdb", std::nullopt},  // forward slash is no separator
                      ResolveCase{"c:\\*.mdb", std::nullopt}, ResolveCase{"c:\\a?", std::nullopt},
                      ResolveCase{"\\\\server\\share\\x", std::nullopt},
                      ResolveCase{"c:\\tab\there", std::nullopt}));

TEST(DriveMap, OtherDrivesFollowTheirLinks) {
    TempDriveMap map;
    const fs::path target = map.DataHome() / "elsewhere";
    fs::create_directories(target / "logs");
    fs::create_directory_symlink(target, map.Drives().DosDevices() / "d:");
    EXPECT_EQ(map.Drives().Drives(), (std::vector<char>{'c', 'd', 'z'}));
    EXPECT_EQ(map.Drives().Resolve("D:\\logs\\a.log"),
              map.Drives().DosDevices() / "d:" / "logs" / "a.log");
    EXPECT_EQ(map.Drives().Resolve("z:\\etc\\hostname"),
              map.Drives().DosDevices() / "z:" / "etc" / "hostname");
    EXPECT_TRUE(fs::exists(*map.Drives().Resolve("z:\\etc")));

    // A link whose target is gone is still a drive: opening it fails as a drive without medium.
    fs::remove_all(target);
    ASSERT_TRUE(map.Drives().DriveRoot('d'));
    EXPECT_FALSE(fs::exists(*map.Drives().DriveRoot('d')));
    EXPECT_THROW(map.Drives().ResolveOrThrow("q:\\x"), std::runtime_error);
}

TEST(DriveMap, ComPortsUseTheirLinkOrTheSerialDevice) {
    TempDriveMap map;
    EXPECT_EQ(map.Drives().ComPortDevice(1), fs::path("/dev/ttyS0"));
    EXPECT_EQ(map.Drives().ComPortDevice(12), fs::path("/dev/ttyS11"));
    EXPECT_EQ(map.Drives().ComPortDevice(0), std::nullopt);
    EXPECT_EQ(map.Drives().ComPortDevice(-3), std::nullopt);
    fs::create_symlink("/dev/pts/999", map.Drives().DosDevices() / "com3");
    EXPECT_EQ(map.Drives().ComPortDevice(3), map.Drives().DosDevices() / "com3");
}

TEST(DriveMap, DataHomeComesFromTheEnvironment) {
    TempDriveMap map;  // sets XDG_DATA_HOME
    EXPECT_EQ(DriveMap::DataHomeFromEnvironment(), map.DataHome());
    ::setenv("XDG_DATA_HOME", "", 1);
    ::setenv("HOME", "/home/op", 1);
    EXPECT_EQ(DriveMap::DataHomeFromEnvironment(), fs::path("/home/op/.local/share"));
}

}  // namespace
}  // namespace ares
