#include "platform/DriveMap.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace ares {
namespace {

constexpr std::string_view kForbiddenInNames = "/:*?\"<>|";

// The name under which any host path is reached, whatever the drives: \\?\unix\srv\x.db is
// /srv/x.db, as the compatibility layer writes host paths that no drive reaches.
constexpr std::string_view kHostRootName = "\\\\?\\unix";

bool IsDriveLetter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// A link (whether its target is there or not) or a folder can be a drive; a file cannot.
bool CanBeDrive(const fs::file_status& entry) {
    return fs::is_symlink(entry) || fs::is_directory(entry);
}

// "\\?\unix" followed by a backslash or by nothing, in any case, as Windows names compare.
bool StartsWithHostRootName(std::string_view path) {
    if (path.size() < kHostRootName.size()) return false;
    if (path.size() > kHostRootName.size() && path[kHostRootName.size()] != '\\') return false;
    return std::equal(kHostRootName.begin(), kHostRootName.end(), path.begin(),
                      [](char a, char b) { return Lower(a) == Lower(b); });
}

// What stands at a drive's entry, for a notice: "a file", "a link to /mnt/x, which is missing".
std::string DescribeEntry(const fs::path& entry, const fs::file_status& status) {
    std::error_code ec;
    if (fs::is_symlink(status)) {
        std::string text = "a link to " + fs::read_symlink(entry, ec).string();
        if (!fs::exists(entry, ec)) text += ", which is missing";
        return text;
    }
    if (fs::is_directory(status)) return "a folder";
    return "a file";
}

}  // namespace

void DriveMap::LinkDriveUnlessTaken(char letter, const fs::path& target) {
    const fs::path link = DosDevices() / std::string{letter, ':'};
    // Where the first run's link leads: drive_c for c:, the host root for z:.
    const fs::path place = letter == 'c' ? DriveC() : fs::path("/");

    std::error_code ec;
    fs::file_status status = fs::symlink_status(link, ec);
    std::string standing;
    if (!fs::exists(status)) {
        fs::create_directory_symlink(target, link, ec);
        if (!ec) return;
        standing = "Could not create the drive link " + link.string() + " -> " + target.string() +
                   " (" + ec.message() + ")";
        // Another process of this program may have made it in the meantime.
        status = fs::symlink_status(link, ec);
    }
    if (fs::exists(status)) {
        if (fs::is_symlink(status) && fs::equivalent(link, place, ec) && !ec) return;
        standing = link.string() + " is " + DescribeEntry(link, status) + ", not a link to " +
                   place.string() + ", and was left as it is";
    }

    if (letter == 'c') {
        m_notices.push_back(standing + ": drive c: is still " + DriveC().string() +
                            " for this program.");
        return;
    }
    std::string drive = "there is no drive z:";
    if (fs::is_directory(link, ec)) {
        drive = "paths on z: lead there";
    } else if (CanBeDrive(status)) {
        drive = "drive z: has no medium";
    }
    m_notices.push_back(standing + ": " + drive +
                        ", and host paths given to the program are reached as \\\\?\\unix\\... "
                        "instead of z:\\... Remove it to have z: made again as a link to /.");
}

#ifdef _WIN32
// Windows paths are the machine's own: nothing is laid out but the folder c:\tmp, where the
// communications log goes, as the program has always expected it.
DriveMap::DriveMap(fs::path dataHome) : m_prefix(std::move(dataHome) / "ares-capture") {
    std::error_code ec;
    fs::create_directory("C:\\tmp", ec);
    if (ec) m_notices.push_back("The folder C:\\tmp could not be made (" + ec.message() + ").");
}
#else
DriveMap::DriveMap(fs::path dataHome) : m_prefix(std::move(dataHome) / "ares-capture") {
    std::error_code ec;
    fs::create_directories(DriveC() / "tmp", ec);
    if (ec) {
        throw std::runtime_error("Cannot create drive c: at " + DriveC().string() + ": " +
                                 ec.message());
    }
    fs::create_directories(DosDevices(), ec);
    if (ec) {
        throw std::runtime_error("Cannot create " + DosDevices().string() + ": " + ec.message());
    }
    // Also when dosdevices was there before: a user who links a COM port by hand before the
    // first run makes the folder, and the drives must still be laid out.
    LinkDriveUnlessTaken('c', "../drive_c");
    LinkDriveUnlessTaken('z', "/");
}
#endif

fs::path DriveMap::DataHomeFromEnvironment() {
#ifdef _WIN32
    if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local != nullptr && *local != L'\0') {
        return local;
    }
    return fs::temp_directory_path();
#endif
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr && *home != '\0' ? home : "/tmp") / ".local" / "share";
}

std::optional<fs::path> DriveMap::DriveRoot(char letter) const {
    if (!IsDriveLetter(letter)) return std::nullopt;
    const char drive = Lower(letter);
#ifdef _WIN32
    if ((::GetLogicalDrives() & (1u << (drive - 'a'))) == 0) return std::nullopt;
    return fs::path(std::string{static_cast<char>(drive - 'a' + 'A'), ':', '\\'});
#endif
    if (drive == 'c') return DriveC();
    const fs::path link = DosDevices() / std::string{drive, ':'};
    std::error_code ec;
    if (!CanBeDrive(fs::symlink_status(link, ec))) return std::nullopt;
    return link;
}

std::vector<char> DriveMap::Drives() const {
#ifdef _WIN32
    std::vector<char> letters;
    const DWORD present = ::GetLogicalDrives();
    for (int drive = 0; drive < 26; ++drive) {
        if ((present & (1u << drive)) != 0) letters.push_back(static_cast<char>('a' + drive));
    }
    return letters;
#endif
    std::vector<char> drives{'c'};
    std::error_code ec;
    for (fs::directory_iterator it(DosDevices(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code statusError;
        if (name.size() == 2 && name[1] == ':' && IsDriveLetter(name[0]) &&
            CanBeDrive(it->symlink_status(statusError))) {
            drives.push_back(Lower(name[0]));
        }
    }
    std::sort(drives.begin(), drives.end());
    drives.erase(std::unique(drives.begin(), drives.end()), drives.end());
    return drives;
}

std::optional<fs::path> DriveMap::Resolve(std::string_view path) const {
    if (path.empty()) return std::nullopt;
    if (path.find('\0') != std::string_view::npos) return std::nullopt;

    std::optional<fs::path> root;
    if (StartsWithHostRootName(path)) {
#ifdef _WIN32
        return std::nullopt;  // host paths of the compatibility layer mean nothing here
#endif
        root = "/";
        path.remove_prefix(kHostRootName.size());
    } else if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        return std::nullopt;  // network paths: no network drives here
    } else {
        char drive = 'c';
        if (path.size() >= 2 && path[1] == ':') {
            if (!IsDriveLetter(path[0])) return std::nullopt;
            drive = Lower(path[0]);
            path.remove_prefix(2);
        }
        // Drive-relative ("c:x") and plain relative names start from the drive's current
        // folder, which is its root for every drive of this program.
#ifdef _WIN32
        // The machine's own drive, whatever the system says of it now: opening the file
        // tells when it is not there (Wine, for one, may list its drives late).
        root = fs::path(std::string{static_cast<char>(drive - 'a' + 'A'), ':', '\\'});
#else
        root = DriveRoot(drive);
#endif
        if (!root) return std::nullopt;
    }

    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const size_t cut = path.find('\\');
        const std::string_view part = path.substr(0, cut);
        path.remove_prefix(cut == std::string_view::npos ? path.size() : cut + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        if (part.find_first_of(kForbiddenInNames) != std::string_view::npos) return std::nullopt;
        if (std::any_of(part.begin(), part.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
            return std::nullopt;
        }
        parts.push_back(part);
    }
    fs::path host = *root;
    // Names are UTF-8, whatever the system's own code page.
    for (const auto part : parts) host /= fs::path(std::u8string(part.begin(), part.end()));
    return host;
}

fs::path DriveMap::ResolveOrThrow(std::string_view windowsPath) const {
    auto host = Resolve(windowsPath);
    if (!host) {
        throw std::runtime_error("Bad file name or number: \"" + std::string(windowsPath) +
                                 "\" names no place on this machine");
    }
    return *host;
}

std::optional<fs::path> DriveMap::ComPortDevice(int port) const {
    if (port < 1) return std::nullopt;
#ifdef _WIN32
    return fs::path("\\\\.\\COM" + std::to_string(port));
#endif
    const fs::path link = DosDevices() / ("com" + std::to_string(port));
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(link, ec)) || fs::exists(link, ec)) return link;
    return fs::path("/dev/ttyS" + std::to_string(port - 1));
}

std::string DescribePath(std::string_view windowsPath, const std::optional<fs::path>& host) {
    std::string text(windowsPath);
    if (host) text += " (" + host->string() + ")";
    return text;
}

}  // namespace ares
