// What the file selection dialog does with typed text, as far as it runs without windows:
// the folder a typed path opens (LocateFolder, step after step from the folder shown, the
// way the dialog's lists follow one another), the listing of that folder, and the file
// list's pattern matching. The dialog's own cutting of the typed text into drive, folder
// and pattern sits in its Qt window class and is not reached here.
//
// Input: option byte, then texts each preceded by its length byte: up to four typed folder
// texts, then a file name and a pattern.

#include <cctype>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dialogs/FolderPath.h"
#include "dialogs/Wildcard.h"
#include "fuzz/FuzzSupport.h"
#include "platform/FileExists.h"

using namespace ares;
using ares::fuzz::Require;
namespace fs = std::filesystem;

namespace {

// A few folders, files and drives for the typed paths to find.
void LayOut(const fuzz::ScratchDrives& scratch) {
    static bool laidOut = false;
    if (laidOut) return;
    laidOut = true;
    const fs::path c = scratch.C();
    fs::create_directories(c / "data" / "sub");
    fs::create_directories(c / "Meet Files" / "2026");
    fs::create_directories(c / ".hidden");
    std::ofstream(c / "data" / "results.db") << "x";
    std::ofstream(c / "data" / "Heat 1.LOG") << "x";
    std::ofstream(c / "data" / "noext") << "x";
    const fs::path d = scratch.DataHome() / "drive_d";
    fs::create_directories(d / "logs");
    std::error_code ignored;
    fs::create_directory_symlink(d, scratch.Drives().DosDevices() / "d:", ignored);
    fs::create_directory_symlink(scratch.DataHome() / "no-medium",
                                 scratch.Drives().DosDevices() / "e:", ignored);
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// A plain table-filling matcher of one pattern: "*" any run, "?" any one character, letters
// without regard to case.
bool ReferenceMatch(std::string_view name, std::string_view pattern) {
    // matches[i][j]: the first i characters of name against the first j of pattern.
    std::vector<std::vector<bool>> matches(name.size() + 1,
                                           std::vector<bool>(pattern.size() + 1, false));
    matches[0][0] = true;
    for (size_t j = 1; j <= pattern.size(); ++j) {
        matches[0][j] = pattern[j - 1] == '*' && matches[0][j - 1];
    }
    for (size_t i = 1; i <= name.size(); ++i) {
        for (size_t j = 1; j <= pattern.size(); ++j) {
            const char p = pattern[j - 1];
            if (p == '*') {
                matches[i][j] = matches[i][j - 1] || matches[i - 1][j];
            } else {
                matches[i][j] =
                    matches[i - 1][j - 1] &&
                    (p == '?' || SameIgnoringCase(name.substr(i - 1, 1), pattern.substr(j - 1, 1)));
            }
        }
    }
    return matches[name.size()][pattern.size()];
}

void CheckPatterns(const std::string& name, const std::string& pattern) {
    Require(MatchesPattern(name, "*"), "\"*\" matches every name");
    Require(!MatchesPattern(name, ""), "an empty pattern matches nothing");
    const size_t cut = pattern.find(';');
    if (cut != std::string::npos) {
        const std::string first = pattern.substr(0, cut);
        const std::string rest = pattern.substr(cut + 1);
        Require(MatchesPattern(name, pattern) ==
                    (MatchesPattern(name, first) || MatchesPattern(name, rest)),
                "patterns separated by \";\" match as either one");
        return;
    }
    if (pattern.empty() || pattern.front() == ' ' || pattern.back() == ' ') return;
    bool expected = ReferenceMatch(name, pattern);
    if (pattern.size() >= 2 && pattern.ends_with(".*") && name.find('.') == std::string::npos) {
        expected = expected || ReferenceMatch(name, pattern.substr(0, pattern.size() - 2));
    }
    Require(MatchesPattern(name, pattern) == expected, "matching agrees with the reference");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& scratch = fuzz::ScratchDrives::Instance();
    LayOut(scratch);
    const DriveMap& drives = scratch.Drives();
    fuzz::ByteReader in(data, size);
    const uint8_t options = in.Byte();

    std::string shown = "c:\\";
    for (int step = 0; step < 1 + (options & 3); ++step) {
        const std::string typed = in.ShortText();
        (void)FileExists(drives, typed);  // the dialog's first test of typed text; never throws
        FolderLocation folder;
        try {
            folder = LocateFolder(drives, typed, shown);
        } catch (const std::runtime_error&) {
            continue;  // reported to the operator; the lists stay where they were
        }
        Require(folder.windowsPath.size() >= 3 && folder.windowsPath[1] == ':' &&
                    folder.windowsPath[2] == '\\' &&
                    DriveLetterOf(folder.windowsPath) == folder.windowsPath[0] &&
                    std::islower(static_cast<unsigned char>(folder.windowsPath[0])),
                "an opened folder has a lowercase drive and a rooted path");
        Require(fs::is_directory(folder.host), "an opened folder is a folder");
        Require(drives.Resolve(folder.windowsPath) == folder.host,
                "the folder's Windows path leads to its host folder");
        for (const EntryKind kind : {EntryKind::Folders, EntryKind::Files}) {
            const std::vector<std::string> names = ListFolder(folder, kind);
            for (size_t i = 0; i < names.size(); ++i) {
                Require(!names[i].empty() && names[i][0] != '.', "no hidden or empty names");
                if (i > 0) {
                    std::string a = names[i - 1], b = names[i];
                    for (char& ch : a)
                        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                    for (char& ch : b)
                        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                    Require(a <= b, "names are listed in order, ignoring case");
                }
            }
        }
        shown = folder.windowsPath;
    }

    const std::string name = in.ShortText();
    const std::string pattern = in.ShortText();
    CheckPatterns(name, pattern);
    return 0;
}
