#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/DriveMap.h"
#include "platform/HostPath.h"
#include "support/TempDriveMap.h"

namespace ares {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::TempDriveMap;

TEST(DriveMap, LaysOutThePrefixOnFirstUse) {
    TempDriveMap map;
    const fs::path prefix = map.DataHome() / "ares-capture";
    EXPECT_EQ(map.Drives().Prefix(), prefix);
    EXPECT_TRUE(fs::is_directory(prefix / "drive_c" / "tmp"));
    EXPECT_EQ(fs::read_symlink(prefix / "dosdevices" / "z:"), fs::path("/"));
    EXPECT_EQ(map.Drives().Drives(), (std::vector<char>{'c', 'z'}));

    EXPECT_EQ(fs::read_symlink(prefix / "dosdevices" / "c:"), fs::path("../drive_c"));
    EXPECT_TRUE(map.Drives().Notices().empty());

    // A second map on the same folder keeps what is there and puts back a missing link.
    fs::create_directory_symlink("/tmp", prefix / "dosdevices" / "t:");
    fs::remove(prefix / "dosdevices" / "z:");
    DriveMap again(map.DataHome());
    EXPECT_EQ(again.Drives(), (std::vector<char>{'c', 't', 'z'}));
    EXPECT_EQ(fs::read_symlink(prefix / "dosdevices" / "z:"), fs::path("/"));
    EXPECT_TRUE(again.Notices().empty());
}

// The README invites linking a COM port by hand before the first run; the folder the user
// made must still get its drives, exactly as a first run lays them out.
TEST(DriveMap, AHandMadeDosdevicesFolderGetsTheMissingDriveLinks) {
    TempDriveMap scratch;
    const fs::path dataHome = scratch.DataHome() / "hand";
    const fs::path dosdevices = dataHome / "ares-capture" / "dosdevices";
    fs::create_directories(dosdevices);
    fs::create_symlink("/dev/ttyUSB0", dosdevices / "com1");

    const DriveMap drives(dataHome);
    EXPECT_EQ(fs::read_symlink(dosdevices / "c:"), fs::path("../drive_c"));
    EXPECT_EQ(fs::read_symlink(dosdevices / "z:"), fs::path("/"));
    EXPECT_EQ(fs::read_symlink(dosdevices / "com1"), fs::path("/dev/ttyUSB0"));
    EXPECT_TRUE(fs::is_directory(drives.DriveC() / "tmp"));
    EXPECT_TRUE(drives.Notices().empty());
    EXPECT_EQ(drives.Drives(), (std::vector<char>{'c', 'z'}));
    EXPECT_EQ(drives.ComPortDevice(1), dosdevices / "com1");
    EXPECT_EQ(drives.Resolve("z:\\etc\\hostname"), dosdevices / "z:" / "etc" / "hostname");
}

// Whatever the user put at c: or z: stays; the map says plainly what it found there and what
// that means, and host paths still reach their files without the drive.
struct StandingEntry {
    std::string what;
    std::string name;  // c: or z:
    std::function<void(const fs::path& entry, const fs::path& dataHome)> make;
    std::string saying;  // in the notice besides the entry's path
    bool zIsDrive;       // z: still listed among the drives
};

class WhatStandsAtADriveName : public ::testing::TestWithParam<StandingEntry> {};

TEST_P(WhatStandsAtADriveName, IsLeftAndNamedInANotice) {
    TempDriveMap scratch;
    const fs::path dataHome = scratch.DataHome() / "hand";
    const fs::path dosdevices = dataHome / "ares-capture" / "dosdevices";
    fs::create_directories(dosdevices);
    const fs::path entry = dosdevices / GetParam().name;
    GetParam().make(entry, dataHome);
    const fs::file_status before = fs::symlink_status(entry);
    const fs::path linkBefore = fs::is_symlink(before) ? fs::read_symlink(entry) : fs::path();

    const DriveMap drives(dataHome);
    EXPECT_EQ(fs::symlink_status(entry).type(), before.type());
    if (fs::is_symlink(before)) {
        EXPECT_EQ(fs::read_symlink(entry), linkBefore);
    }

    ASSERT_EQ(drives.Notices().size(), 1u);
    const std::string& notice = drives.Notices()[0];
    EXPECT_THAT(notice, HasSubstr(entry.string()));
    EXPECT_THAT(notice, HasSubstr("left as it is"));
    EXPECT_THAT(notice, HasSubstr(GetParam().saying));

    const std::vector<char> letters = drives.Drives();
    EXPECT_EQ(std::count(letters.begin(), letters.end(), 'z'), GetParam().zIsDrive ? 1 : 0);
    EXPECT_EQ(drives.DriveRoot('c'), drives.DriveC());  // c: is drive_c whatever stands there

    const fs::path file = scratch.WriteFile("meet/meet.db", "x");
    const auto reached = drives.Resolve(WindowsPathForHost(drives, file));
    ASSERT_TRUE(reached) << WindowsPathForHost(drives, file);
    EXPECT_TRUE(fs::equivalent(*reached, file));
}

INSTANTIATE_TEST_SUITE_P(
    Table, WhatStandsAtADriveName,
    ::testing::Values(
        StandingEntry{"a file at z:", "z:",
                      [](const fs::path& entry, const fs::path&) { std::ofstream(entry) << "x"; },
                      "is a file, not a link to /, and was left as it is: there is no drive z:, "
                      "and host paths given to the program are reached as \\\\?\\unix\\",
                      false},
        StandingEntry{"a link at z: to another folder", "z:",
                      [](const fs::path& entry, const fs::path& dataHome) {
                          fs::create_directories(dataHome / "stick");
                          fs::create_directory_symlink(dataHome / "stick", entry);
                      },
                      "/stick, not a link to /, and was left as it is: paths on z: lead there",
                      true},
        StandingEntry{"a link at z: to a missing folder", "z:",
                      [](const fs::path& entry, const fs::path&) {
                          fs::create_directory_symlink("/no/such/folder", entry);
                      },
                      "a link to /no/such/folder, which is missing, not a link to /, and was "
                      "left as it is: drive z: has no medium",
                      true},
        StandingEntry{"a folder at z:", "z:",
                      [](const fs::path& entry, const fs::path&) { fs::create_directory(entry); },
                      "is a folder, not a link to /, and was left as it is: paths on z: lead "
                      "there",
                      true},
        StandingEntry{"a file at c:", "c:",
                      [](const fs::path& entry, const fs::path&) { std::ofstream(entry) << "x"; },
                      "is a file, not a link to ", true}),
    [](const auto& info) {
        std::string name;
        for (char c : info.param.what)
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

struct ResolveCase {
    std::string name;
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
    ::testing::Values(ResolveCase{"fullPath", "c:\\tmp\\ares.log", "tmp/ares.log"},
                      ResolveCase{"capitalDrive", "C:\\tmp\\ares.log", "tmp/ares.log"},
                      ResolveCase{"rootOfTheCurrentDrive", "\\aresmeetcode.ini",
                                  "aresmeetcode.ini"},
                      ResolveCase{"defaultDatabase", "\\ares_online.mdb", "ares_online.mdb"},
                      ResolveCase{"relativeToTheWorkingFolder", "data\\x.mdb", "data/x.mdb"},
                      ResolveCase{"driveRelative", "c:data\\x.mdb", "data/x.mdb"},
                      ResolveCase{"dotDotStopsAtTheRoot", "c:\\a\\..\\..\\..\\b", "b"},
                      ResolveCase{"dotAndDoubleBackslash", "c:\\a\\.\\b\\\\c", "a/b/c"},
                      ResolveCase{"driveRoot", "c:\\", ""}, ResolveCase{"driveAlone", "c:", ""},
                      ResolveCase{"backslashAlone", "\\", ""},
                      ResolveCase{"empty", "", std::nullopt},
                      ResolveCase{"unknownDrive", "q:\\x", std::nullopt},
                      ResolveCase{"colonWithoutALetter", ":\\x", std::nullopt},
                      ResolveCase{"digitForADrive", "1:\\x", std::nullopt},
                      ResolveCase{"colonInAName", "c:\\a:b", std::nullopt},
                      ResolveCase{"forwardSlashesAreNoSeparators", "c:/data/x.mdb", std::nullopt},
                      ResolveCase{"asterisk", "c:\\*.mdb", std::nullopt},
                      ResolveCase{"questionMark", "c:\\a?", std::nullopt},
                      ResolveCase{"networkPath", "\\\\server\\share\\x", std::nullopt},
                      ResolveCase{"tabInAName", "c:\\tab\there", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// \\?\unix\ names a host path whatever the drives hold.
TEST(DriveMap, HostRootNamesReachHostPathsWithoutADrive) {
    TempDriveMap map;
    fs::remove(map.Drives().DosDevices() / "z:");
    const struct {
        std::string windows;
        std::optional<fs::path> host;
    } cases[] = {
        {"\\\\?\\unix\\etc\\hostname", fs::path("/etc/hostname")},
        {"\\\\?\\UNIX\\etc", fs::path("/etc")},
        {"\\\\?\\unix", fs::path("/")},
        {"\\\\?\\unix\\..\\..\\etc\\.\\hosts", fs::path("/etc/hosts")},
        {"\\\\?\\unixes\\etc", std::nullopt},  // another name: a network path
        {"\\\\?\\unix\\a:b", std::nullopt},
        {"z:\\etc", std::nullopt},  // z: itself is gone
    };
    for (const auto& c : cases) EXPECT_EQ(map.Drives().Resolve(c.windows), c.host) << c.windows;
}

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
