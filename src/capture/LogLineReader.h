#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/HostFile.h"

namespace ares {

class DriveMap;

// Reads a communications log line by line for the replay. A line ends at CR LF or at a lone
// CR, and the line end is not part of it; a lone LF stays in the line.
class LogLineReader {
public:
    // Opens the file at a Windows path for reading; throws std::runtime_error naming it.
    LogLineReader(const DriveMap& drives, std::string_view windowsPath);
    ~LogLineReader();
    LogLineReader(const LogLineReader&) = delete;
    LogLineReader& operator=(const LogLineReader&) = delete;

    // The next line; false at the end of the file (a last line without a line end still
    // counts). Throws std::runtime_error when reading fails.
    bool ReadLine(std::string& line);

    // The size of the file as it was opened (0 for a pipe or a device), and how much of it
    // the lines read so far, with their ends, took up: the replay's progress.
    uint64_t Size() const { return m_size; }
    uint64_t BytesRead() const;

private:
    bool Fill();

    std::string m_windowsPath;
    std::filesystem::path m_hostPath;
    std::optional<HostFile> m_file;
    std::string m_buffer;
    size_t m_at = 0;
    bool m_eof = false;
    uint64_t m_size = 0;
    uint64_t m_fileBytesRead = 0;
};

}  // namespace ares
