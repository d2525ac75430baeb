#include "platform/DeviceHolders.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace ares {
namespace {

std::optional<int> WholeNumber(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The index of a Unix 98 pseudo-terminal slave (/dev/pts/N), from its device number.
std::optional<unsigned int> PtyIndex(dev_t device) {
    const unsigned int kind = major(device);
    if (kind < 136 || kind > 143) return std::nullopt;
    return (kind - 136) * 256 + minor(device);
}

// The multiplexer every pseudo-terminal master is opened through (/dev/ptmx, /dev/pts/ptmx).
bool IsPtyMaster(dev_t device) {
    return major(device) == 5 && minor(device) == 2;
}

// The pseudo-terminal an open master leads to: its fdinfo says "tty-index:".
std::optional<unsigned int> MasterIndex(const fs::path& fdinfo) {
    std::ifstream info(fdinfo);
    std::string line;
    constexpr std::string_view kKey = "tty-index:";
    while (std::getline(info, line)) {
        if (line.compare(0, kKey.size(), kKey) != 0) continue;
        std::string_view value = std::string_view(line).substr(kKey.size());
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        const std::optional<int> index = WholeNumber(value);
        if (index && *index >= 0) return static_cast<unsigned int>(*index);
    }
    return std::nullopt;
}

std::string ProgramName(const fs::path& process) {
    std::ifstream comm(process / "comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

}  // namespace

std::vector<DeviceHolder> OtherHoldersOf(const fs::path& device) {
    std::vector<DeviceHolder> holders;
    struct stat wanted {};
    if (::stat(device.c_str(), &wanted) != 0 || !S_ISCHR(wanted.st_mode)) return holders;
    const std::optional<unsigned int> ptyIndex = PtyIndex(wanted.st_rdev);
    const int self = static_cast<int>(::getpid());

    std::error_code error;
    for (fs::directory_iterator process("/proc", error), end; !error && process != end;
         process.increment(error)) {
        const std::optional<int> pid = WholeNumber(process->path().filename().string());
        if (!pid || *pid == self) continue;
        bool holdsDevice = false;
        bool holdsMaster = false;
        std::error_code fdError;
        for (fs::directory_iterator fd(process->path() / "fd", fdError), fdEnd;
             !fdError && fd != fdEnd; fd.increment(fdError)) {
            struct stat open {};
            if (::stat(fd->path().c_str(), &open) != 0 || !S_ISCHR(open.st_mode)) continue;
            if (open.st_rdev == wanted.st_rdev) holdsDevice = true;
            if (ptyIndex && IsPtyMaster(open.st_rdev) &&
                MasterIndex(process->path() / "fdinfo" / fd->path().filename()) == ptyIndex) {
                holdsMaster = true;
            }
        }
        if (holdsDevice && !holdsMaster) {
            holders.push_back(DeviceHolder{*pid, ProgramName(process->path())});
        }
    }
    return holders;
}

std::string DescribeHolders(const std::vector<DeviceHolder>& holders) {
    std::string text;
    for (const DeviceHolder& holder : holders) {
        if (!text.empty()) text += ", ";
        text += "process " + std::to_string(holder.pid);
        if (!holder.program.empty()) text += " " + holder.program;
    }
    return text;
}

}  // namespace ares
