#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ares {

class DriveMap;

// A folder as the drive, folder and file lists hold it: its Windows path (drive letter in
// lowercase, folders as given, no final backslash except at a root) and the host folder
// behind it.
struct FolderLocation {
    std::string windowsPath;
    std::filesystem::path host;
};

// The folder a list opens when its path is set to text while it shows shownFolder.
//   "d:"               the drive's current folder: the folder shown when the list is on that
//                      drive already, else the drive's root
//   "d:\a\b", "\a\b"   from the root of d: or of the program's current drive c:
//   "a\b", "d:a"       from the root as well: every drive's working folder is its root
// ".", ".." and doubled backslashes are folded; only the backslash separates folders.
// Throws std::runtime_error saying what failed with the platform's text for the reason: a
// letter naming no drive (no such device), a drive whose folder is missing, a folder that
// does not exist or cannot be read, a name with characters Windows forbids in names.
FolderLocation LocateFolder(const DriveMap& drives, std::string_view text,
                            std::string_view shownFolder);

// The lowercase drive letter a Windows path starts with ("c:..."), or 0 when it starts with
// none.
char DriveLetterOf(std::string_view windowsPath);

enum class EntryKind { Folders, Files };

// The subfolders or the files of a folder, sorted as Windows lists sort them (ignoring case).
// Leaves out hidden names (a leading dot) and names no Windows path could reach (characters
// Windows forbids in names), since choosing one could only fail later. Symbolic links count
// as what they point at. Throws std::runtime_error when the folder cannot be read.
std::vector<std::string> ListFolder(const FolderLocation& folder, EntryKind kind);

// The platform's own text for an errno value ("No such file or directory").
std::string PlatformText(int errorNumber);

}  // namespace ares
