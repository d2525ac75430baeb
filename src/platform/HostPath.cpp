#include "platform/HostPath.h"

#include <algorithm>
#include <stdexcept>

namespace ares {

std::string WindowsPathForHost(const std::filesystem::path& hostPath) {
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

}  // namespace ares
