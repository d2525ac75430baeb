#include "capture/CommsLog.h"

#include <stdexcept>
#include <string>

#include "platform/DriveMap.h"
#include "platform/FileExists.h"
#include "platform/HostFile.h"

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
    try {
        m_file.emplace(m_hostPath, HostFile::Mode::Append);
    } catch (const std::system_error& error) {
        throw std::runtime_error("Cannot open the communications log " +
                                 DescribePath(m_windowsPath, m_hostPath) + ": " +
                                 error.code().message());
    }
    if (existed) {
        std::string line(kSessionLine);
        line += "\r\n";
        WriteAll(line);
    }
}

CommsLog::~CommsLog() = default;

void CommsLog::WriteDataLine(std::string_view chunk) {
    std::string line;
    line.reserve(chunk.size() + 2);
    line.append(chunk);
    line += "\r\n";
    WriteAll(line);
}

void CommsLog::WriteAdapterGoneLine() {
    std::string line(kAdapterGoneLine);
    line += "\r\n";
    WriteAll(line);
}

void CommsLog::WriteAll(std::string_view bytes) {
    try {
        m_file->WriteAll(bytes);
    } catch (const std::system_error& error) {
        throw std::runtime_error("Cannot write to the communications log " +
                                 DescribePath(m_windowsPath, m_hostPath) + ": " +
                                 error.code().message());
    }
}

}  // namespace ares
