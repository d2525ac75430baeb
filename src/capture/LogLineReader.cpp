#include "capture/LogLineReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/DriveMap.h"

namespace ares {
namespace {
constexpr size_t kReadSize = 64 * 1024;
}

LogLineReader::LogLineReader(const DriveMap& drives, std::string_view windowsPath)
    : m_windowsPath(windowsPath) {
    const auto host = drives.Resolve(windowsPath);
    if (!host) throw std::runtime_error("File not found: " + m_windowsPath);
    m_hostPath = *host;
    m_fd = ::open(m_hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (m_fd < 0) {
        throw std::runtime_error("Cannot open " + DescribePath(m_windowsPath, m_hostPath) + ": " +
                                 std::strerror(errno));
    }
    struct stat file {};
    if (::fstat(m_fd, &file) == 0 && S_ISREG(file.st_mode)) {
        m_size = static_cast<uint64_t>(file.st_size);
    }
}

uint64_t LogLineReader::BytesRead() const {
    return m_fileBytesRead - (m_buffer.size() - m_at);
}

LogLineReader::~LogLineReader() {
    if (m_fd >= 0) ::close(m_fd);
}

bool LogLineReader::Fill() {
    if (m_eof) return false;
    m_buffer.erase(0, m_at);
    m_at = 0;
    const size_t old = m_buffer.size();
    m_buffer.resize(old + kReadSize);
    ssize_t got;
    do {
        got = ::read(m_fd, m_buffer.data() + old, kReadSize);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        const int error = errno;
        m_buffer.resize(old);
        throw std::runtime_error("Cannot read " + DescribePath(m_windowsPath, m_hostPath) + ": " +
                                 std::strerror(error));
    }
    m_buffer.resize(old + static_cast<size_t>(got));
    m_fileBytesRead += static_cast<uint64_t>(got);
    if (got == 0) m_eof = true;
    return got > 0;
}

bool LogLineReader::ReadLine(std::string& line) {
    line.clear();
    bool any = false;
    while (true) {
        const size_t cr = m_buffer.find('\r', m_at);
        if (cr != std::string::npos) {
            // A CR LF may straddle two reads: make sure the byte after CR is here.
            if (cr + 1 == m_buffer.size() && !m_eof) {
                line.append(m_buffer, m_at, cr - m_at);
                m_at = cr;
                any = true;
                Fill();
                // m_at now points at the CR again (Fill keeps unread bytes).
                if (m_buffer.size() > m_at + 1 && m_buffer[m_at + 1] == '\n') ++m_at;
                ++m_at;
                return true;
            }
            line.append(m_buffer, m_at, cr - m_at);
            m_at = cr + 1;
            if (m_at < m_buffer.size() && m_buffer[m_at] == '\n') ++m_at;
            return true;
        }
        if (m_at < m_buffer.size()) {
            line.append(m_buffer, m_at, std::string::npos);
            any = true;
        }
        m_at = m_buffer.size();
        if (!Fill()) return any;
    }
}

}  // namespace ares
