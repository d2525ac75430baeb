#include "dialogs/FolderPath.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "platform/DriveMap.h"

namespace fs = std::filesystem;

namespace ares {
namespace {

// The program's current drive: names without a drive letter are on it.
constexpr char kCurrentDrive = 'c';
constexpr std::string_view kForbiddenInNames = "\\/:*?\"<>|";

bool IsDriveLetter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

[[noreturn]] void Fail(const std::string& what, int errorNumber) {
    throw std::runtime_error(what + ": " + PlatformText(errorNumber));
}

std::string FolderCannotBeOpened(std::string_view text) {
    return "Folder " + std::string(text) + " cannot be opened";
}

bool HasForbiddenCharacters(std::string_view name) {
    return name.find_first_of(kForbiddenInNames) != std::string_view::npos ||
           std::any_of(name.begin(), name.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool IsShowableName(std::string_view name) {
    return !name.empty() && name.front() != '.' && !HasForbiddenCharacters(name);
}

// A folder is usable when it exists, is a folder (links followed) and can be listed.
void CheckFolder(const fs::path& host, const std::string& what) {
    std::error_code error;
    const fs::file_status status = fs::status(host, error);
    if (error) throw std::runtime_error(what + ": " + error.message());
    if (!fs::is_directory(status)) Fail(what, ENOTDIR);
    const fs::directory_iterator listing(host, error);
    if (error) throw std::runtime_error(what + ": " + error.message());
}

bool ListedBefore(const std::string& a, const std::string& b) {
    const auto lowered = [](unsigned char c) { return std::tolower(c); };
    const bool lessIgnoringCase =
        std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                     [&](char x, char y) { return lowered(x) < lowered(y); });
    const bool moreIgnoringCase =
        std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                     [&](char x, char y) { return lowered(x) < lowered(y); });
    if (lessIgnoringCase != moreIgnoringCase) return lessIgnoringCase;
    return a < b;
}

}  // namespace

std::string PlatformText(int errorNumber) {
    return std::generic_category().message(errorNumber);
}

char DriveLetterOf(std::string_view windowsPath) {
    if (windowsPath.size() >= 2 && windowsPath[1] == ':' && IsDriveLetter(windowsPath[0])) {
        return Lower(windowsPath[0]);
    }
    return 0;
}

FolderLocation LocateFolder(const DriveMap& drives, std::string_view text,
                            std::string_view shownFolder) {
    if (text.empty() || text.find('\0') != std::string_view::npos) {
        Fail(FolderCannotBeOpened(text), EINVAL);
    }
    char drive = kCurrentDrive;
    std::string_view rest = text;
    if (text.size() >= 2 && text[1] == ':') {
        if (!IsDriveLetter(text[0])) Fail(FolderCannotBeOpened(text), EINVAL);
        drive = Lower(text[0]);
        rest.remove_prefix(2);
    } else if (text.starts_with("\\\\")) {
        Fail(FolderCannotBeOpened(text), ENOENT);  // no network drives on this machine
    }

    const std::string driveName{drive, ':'};
    const auto root = drives.DriveRoot(drive);
    if (!root) Fail("Drive " + driveName + " does not exist", ENODEV);
    // A drive link whose target is missing behaves as a drive without its medium.
    CheckFolder(*root, "Drive " + driveName + " cannot be opened");

    std::string windowsPath;
    if (rest.empty()) {
        windowsPath =
            DriveLetterOf(shownFolder) == drive ? std::string(shownFolder) : driveName + "\\";
    } else {
        std::vector<std::string_view> parts;
        while (!rest.empty()) {
            const size_t cut = rest.find('\\');
            const std::string_view part = rest.substr(0, cut);
            rest.remove_prefix(cut == std::string_view::npos ? rest.size() : cut + 1);
            if (part.empty() || part == ".") continue;
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
                continue;
            }
            if (HasForbiddenCharacters(part)) Fail(FolderCannotBeOpened(text), EINVAL);
            parts.push_back(part);
        }
        windowsPath = driveName + "\\";
        for (size_t i = 0; i < parts.size(); ++i) {
            if (i > 0) windowsPath += '\\';
            windowsPath += parts[i];
        }
    }

    const auto host = drives.Resolve(windowsPath);
    if (!host) Fail(FolderCannotBeOpened(text), EINVAL);
    CheckFolder(*host, FolderCannotBeOpened(text));
    return {windowsPath, *host};
}

std::vector<std::string> ListFolder(const FolderLocation& folder, EntryKind kind) {
    std::error_code ec;
    fs::directory_iterator it(folder.host, ec);
    if (ec) {
        throw std::runtime_error("Folder " + folder.windowsPath +
                                 " cannot be read: " + ec.message());
    }
    std::vector<std::string> names;
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!IsShowableName(name)) continue;
        std::error_code typeError;
        const bool wanted = kind == EntryKind::Folders ? it->is_directory(typeError)
                                                       : it->is_regular_file(typeError);
        if (wanted && !typeError) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), ListedBefore);
    return names;
}

}  // namespace ares
