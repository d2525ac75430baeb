#include "capture/LogLineReader.h"

#include <stdexcept>

#include "platform/DriveMap.h"
#include "platform/HostFile.h"

namespace ares {
namespace {
constexpr size_t kReadSize = 64 * 1024;
}

LogLineReader::LogLineReader(const DriveMap& drives, std::string_view windowsPath)
    : m_windowsPath(windowsPath) {
    const auto host = drives.Resolve(windowsPath);
    if (!host) throw std::runtime_error("File not found: " + m_windowsPath);
    m_hostPath = *host;
    try {
        m_file.emplace(m_hostPath, HostFile::Mode::Read);
    } catch (const std::system_error& error) {
        throw std::runtime_error("Cannot open " + DescribePath(m_windowsPath, m_hostPath) + ": " +
                                 error.code().message());
    }
    if (const std::optional<uint64_t> size = m_file->RegularFileSize()) m_size = *size;
}

uint64_t LogLineReader::BytesRead() const {
    return m_fileBytesRead - (m_buffer.size() - m_at);
}

LogLineReader::~LogLineReader() = default;

bool LogLineReader::Fill() {
    if (m_eof) return false;
    m_buffer.erase(0, m_at);
    m_at = 0;
    const size_t old = m_buffer.size();
    m_buffer.resize(old + kReadSize);
    size_t got = 0;
    try {
        got = m_file->Read(m_buffer.data() + old, kReadSize);
    } catch (const std::system_error& error) {
        m_buffer.resize(old);
        throw std::runtime_error("Cannot read " + DescribePath(m_windowsPath, m_hostPath) + ": " +
                                 error.code().message());
    }
    m_buffer.resize(old + got);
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
