#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/HostFile.h"

namespace ares {

class DriveMap;

// A communications log: the raw serial traffic, one data line per poll that read bytes,
// bytes as received, lines ended by CR LF; besides them only the session line and the line
// that marks an adapter gone. Each line is handed to the operating system
// before WriteDataLine returns, so a crash of the program loses no logged byte.
class CommsLog {
public:
    static constexpr std::string_view kSessionLine = "<Start of Session>";
    // Marks where the port's device went away while a session read it (an adapter pulled):
    // the data lines after it do not continue the bytes before it.
    static constexpr std::string_view kAdapterGoneLine = "<Console Adapter Gone>";

    // Opens the log at a Windows path: a file that already exists (FileExists) is appended
    // to after a "<Start of Session>" line; otherwise it is created empty. An existing file
    // that cannot be read is appended to as well, never emptied. Throws std::runtime_error.
    CommsLog(const DriveMap& drives, std::string_view windowsPath);
    ~CommsLog();
    CommsLog(const CommsLog&) = delete;
    CommsLog& operator=(const CommsLog&) = delete;

    // Writes the chunk and CR LF. Throws std::runtime_error naming the log on failure.
    void WriteDataLine(std::string_view chunk);
    // Writes the "<Console Adapter Gone>" line; throws as WriteDataLine.
    void WriteAdapterGoneLine();

    const std::string& WindowsPath() const { return m_windowsPath; }

private:
    void WriteAll(std::string_view bytes);

    std::string m_windowsPath;
    std::filesystem::path m_hostPath;
    std::optional<HostFile> m_file;
};

}  // namespace ares
