#include "platform/HostPath.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "platform/DriveMap.h"

namespace ares {

std::string WindowsPathForHost(const std::filesystem::path& hostPath) {
#ifdef _WIN32
    // The host's paths are Windows paths already.
    const std::u8string path = std::filesystem::absolute(hostPath).lexically_normal().u8string();
    return std::string(path.begin(), path.end());
#endif
    const std::string host = std::filesystem::absolute(hostPath).lexically_normal().string();
    if (host.find('\\') != std::string::npos) {
        throw std::runtime_error("The host path " + host +
                                 " has a backslash in a name, which cannot be written as a "
                                 "Windows path");
    }
    std::string windows = "z:" + host;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

std::string WindowsPathForHost(const DriveMap& drives, const std::filesystem::path& hostPath) {
#ifdef _WIN32
    (void)drives;
    return WindowsPathForHost(hostPath);
#endif
    const std::string throughZ = WindowsPathForHost(hostPath);
    const auto z = drives.DriveRoot('z');
    std::error_code ec;
    if (z && std::filesystem::equivalent(*z, "/", ec) && !ec) return throughZ;
    return "\\\\?\\unix" + throughZ.substr(2);
}

}  // namespace ares
