#include "platform/DriveMap.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace ares {
namespace {

constexpr std::string_view kForbiddenInNames = "/:*?\"<>|";

bool IsDriveLetter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

void EnsureLink(const fs::path& link, const fs::path& target) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(link, ec))) return;
    if (fs::exists(fs::symlink_status(link, ec))) return;  // something the user put there
    fs::create_directory_symlink(target, link, ec);
    if (ec) {
        throw std::runtime_error("Cannot create drive link " + link.string() + ": " + ec.message());
    }
}

}  // namespace

DriveMap::DriveMap(fs::path dataHome) : m_prefix(std::move(dataHome) / "ares-capture") {
    std::error_code ec;
    fs::create_directories(DriveC() / "tmp", ec);
    if (ec) {
        throw std::runtime_error("Cannot create drive c: at " + DriveC().string() + ": " +
                                 ec.message());
    }
    if (!fs::is_directory(DosDevices(), ec)) {
        fs::create_directories(DosDevices(), ec);
        if (ec) {
            throw std::runtime_error("Cannot create " + DosDevices().string() + ": " +
                                     ec.message());
        }
        EnsureLink(DosDevices() / "c:", "../drive_c");
        EnsureLink(DosDevices() / "z:", "/");
    }
}

fs::path DriveMap::DataHomeFromEnvironment() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr && *home != '\0' ? home : "/tmp") / ".local" / "share";
}

std::optional<fs::path> DriveMap::DriveRoot(char letter) const {
    if (!IsDriveLetter(letter)) return std::nullopt;
    const char drive = Lower(letter);
    if (drive == 'c') return DriveC();
    const fs::path link = DosDevices() / std::string{drive, ':'};
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(link, ec)) && !fs::exists(link, ec)) {
        return std::nullopt;
    }
    return link;
}

std::vector<char> DriveMap::Drives() const {
    std::vector<char> drives{'c'};
    std::error_code ec;
    for (fs::directory_iterator it(DosDevices(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() == 2 && name[1] == ':' && IsDriveLetter(name[0])) {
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

    char drive = 'c';
    if (path.size() >= 2 && path[1] == ':') {
        if (!IsDriveLetter(path[0])) return std::nullopt;
        drive = Lower(path[0]);
        path.remove_prefix(2);
    } else if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        return std::nullopt;  // network paths: no network drives here
    }
    // Drive-relative ("c:x") and plain relative names start from the drive's current folder,
    // which is its root for every drive of this program.
    const auto root = DriveRoot(drive);
    if (!root) return std::nullopt;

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
    for (const auto part : parts) host /= fs::path(std::string(part));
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
