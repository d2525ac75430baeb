/*
 * Tests LocateFolder and ListFolder over a temporary drive map, without any widgets. LocateFolder
 * takes the drives, the typed text and the folder currently shown. It returns a FolderLocation
 * holding the normalized Windows path and the host path behind it, or throws std::runtime_error
 * with a message naming the platform's reason. ListFolder returns the folder or file names of a
 * located folder as the dialog's lists show them.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

#include "DialogDrives.h"
#include "dialogs/FolderPath.h"

namespace ares {
namespace {

using testing::TempDriveMap;

// Each test gets its own temporary drives, laid out in the constructor.
class FolderPathTest : public ::testing::Test {
protected:
    FolderPathTest() { testing::LayOutDialogDrives(m_map); }
    TempDriveMap m_map;
};

// Each case gives the typed text, the folder shown when it is typed, and the folder expected to
// open. Case, doubled separators, . and .. are normalized away, and .. stops at the root: three of
// them from c:\data\sub end at c:\.
TEST_F(FolderPathTest, OpensFoldersByWindowsPath) {
    struct Case {
        const char* text;
        const char* shown;
        const char* opened;
    };
    const Case cases[] = {
        {"c:\\data", "c:\\", "c:\\data"},
        {"C:\\data\\", "c:\\", "c:\\data"},
        {"c:\\data\\\\sub\\.\\", "c:\\", "c:\\data\\sub"},
        {"c:\\data\\sub\\..\\..\\..", "c:\\", "c:\\"},
        {"\\data", "e:\\logs", "c:\\data"},          // no drive: the program's current drive
        {"data\\sub", "c:\\data", "c:\\data\\sub"},  // relative: from the working folder c:\,
                                                     // not from the folder shown
        {"c:", "c:\\data\\sub", "c:\\data\\sub"},    // the drive's current folder is the one shown
        {"c:", "e:\\logs", "c:\\"},                  // or, on another drive, its root
        {"E:", "c:\\data", "e:\\"},
        {"e:", "e:\\logs", "e:\\logs"},
        {"z:\\", "c:\\", "z:\\"},
    };
    // Every located folder must also exist as a directory on the host side, not only as text.
    for (const auto& c : cases) {
        const FolderLocation folder = LocateFolder(m_map.Drives(), c.text, c.shown);
        EXPECT_EQ(folder.windowsPath, c.opened) << c.text << " shown " << c.shown;
        EXPECT_TRUE(std::filesystem::is_directory(folder.host)) << c.text;
    }
    // The host path of c:\data is the data folder under the map's c: directory.
    EXPECT_EQ(LocateFolder(m_map.Drives(), "c:\\data", "c:\\").host, m_map.C() / "data");
}

// Pattern characters, forward slashes, a lone colon and an empty string give EINVAL, and a path
// starting with two backslashes gives ENOENT. Drive faults use their own Drive wording, whether
// the drive is named alone or with a folder after it.
TEST_F(FolderPathTest, RefusesWithThePlatformsReason) {
    struct Case {
        const char* text;
        std::string message;
    };
    const Case cases[] = {
        {"c:\\nosuch", "Folder c:\\nosuch cannot be opened: " + PlatformText(ENOENT)},
        {"c:\\x.mdb", "Folder c:\\x.mdb cannot be opened: " + PlatformText(ENOTDIR)},
        {"c:\\*.mdb", "Folder c:\\*.mdb cannot be opened: " + PlatformText(EINVAL)},
        {"\\*.mdb", "Folder \\*.mdb cannot be opened: " + PlatformText(EINVAL)},
        {"c:/data/", "Folder c:/data/ cannot be opened: " + PlatformText(EINVAL)},
        {":x", "Folder :x cannot be opened: " + PlatformText(EINVAL)},
        {"", "Folder  cannot be opened: " + PlatformText(EINVAL)},
        {"\\\\server\\share", "Folder \\\\server\\share cannot be opened: " + PlatformText(ENOENT)},
        {"q:\\data", "Drive q: does not exist: " + PlatformText(ENODEV)},
        {"d:", "Drive d: cannot be opened: " + PlatformText(ENOENT)},
        {"d:\\data", "Drive d: cannot be opened: " + PlatformText(ENOENT)},
    };
    for (const auto& c : cases) {
        try {
            LocateFolder(m_map.Drives(), c.text, "c:\\");
            ADD_FAILURE() << "opened " << c.text;
        } catch (const std::runtime_error& failure) {
            EXPECT_EQ(failure.what(), c.message) << c.text;
        }
    }
}

TEST_F(FolderPathTest, ListsFoldersAndFilesAsTheListsShowThem) {
    const FolderLocation data = LocateFolder(m_map.Drives(), "c:\\data", "c:\\");
    // Sorted without regard to case; hidden names left out; links count as their targets.
    EXPECT_EQ(ListFolder(data, EntryKind::Folders), (std::vector<std::string>{"Beta", "sub"}));
    EXPECT_EQ(ListFolder(data, EntryKind::Files),
              (std::vector<std::string>{"notes.txt", "README", "x.mdb", "y.mdb"}));

    // A name no Windows path could reach is not offered.
    m_map.WriteFile("data/a:b.mdb", "unreachable");
    // The colon in a:b.mdb is what no Windows path could reach, so the count stays at four.
    EXPECT_EQ(ListFolder(data, EntryKind::Files).size(), 4u);

    // A link to a file counts among the files and a link to a folder among the folders, each
    // sorted in with the rest.
    std::filesystem::create_symlink(m_map.C() / "data" / "x.mdb", m_map.C() / "data" / "link.mdb");
    std::filesystem::create_directory_symlink(m_map.C() / "data" / "sub",
                                              m_map.C() / "data" / "to-sub");
    EXPECT_EQ(ListFolder(data, EntryKind::Folders),
              (std::vector<std::string>{"Beta", "sub", "to-sub"}));
    EXPECT_EQ(ListFolder(data, EntryKind::Files),
              (std::vector<std::string>{"link.mdb", "notes.txt", "README", "x.mdb", "y.mdb"}));
}

}  // namespace
}  // namespace ares
