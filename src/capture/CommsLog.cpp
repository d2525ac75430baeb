#include "capture/CommsLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/DriveMap.h"
#include "platform/FileExists.h"

namespace ares {

CommsLog::CommsLog(const DriveMap& drives, std::string_view windowsPath)
    : m_windowsPath(windowsPath) {
    const bool existed = FileExists(drives, windowsPath);
    const auto host = drives.Resolve(windowsPath);
    if (!host) {
        throw std::runtime_error("Cannot open the communications log " + m_windowsPath +
                                 ": path not found");
    }
    m_hostPath = *host;
    m_fd = ::open(m_hostPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (m_fd < 0) {
        throw std::runtime_error("Cannot open the communications log " +
                                 DescribePath(m_windowsPath, m_hostPath) + ": " +
                                 std::strerror(errno));
    }
    if (existed) {
        std::string line(kSessionLine);
        line += "\r\n";
        WriteAll(line);
    }
}

CommsLog::~CommsLog() {
    if (m_fd >= 0) ::close(m_fd);
}

void CommsLog::WriteDataLine(std::string_view chunk) {
    std::string line;
    line.reserve(chunk.size() + 2);
    line.append(chunk);
    line += "\r\n";
    WriteAll(line);
}

void CommsLog::WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("Cannot write to the communications log " +
                                     DescribePath(m_windowsPath, m_hostPath) + ": " +
                                     std::strerror(errno));
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

}  // namespace ares
