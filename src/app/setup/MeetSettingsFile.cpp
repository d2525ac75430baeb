#include "app/setup/MeetSettingsFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/DriveMap.h"
#include "platform/FileExists.h"
#include "util/CodePage1252.h"

namespace ares {
namespace {

// The file is a few dozen bytes; anything far beyond that is not a settings file.
constexpr size_t kLargestSettingsFile = 64 * 1024;

std::string Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::string ReadWhole(const std::filesystem::path& host) {
    const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        throw MeetSettingsFile::Problem("The settings file " + host.string() +
                                        " cannot be read: " + std::strerror(errno));
    }
    std::string bytes;
    char buffer[4096];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            throw MeetSettingsFile::Problem("The settings file " + host.string() +
                                            " cannot be read: " + std::strerror(error));
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<size_t>(got));
        if (bytes.size() > kLargestSettingsFile) break;
    }
    ::close(fd);
    return bytes;
}

void WriteAll(int fd, const std::string& bytes, const std::string& where) {
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) {
            throw MeetSettingsFile::Problem("The settings file " + where +
                                            " cannot be written: " + std::strerror(errno));
        }
        rest.remove_prefix(static_cast<size_t>(written));
    }
}

}  // namespace

std::string ReadSettingsField(std::string_view line) {
    std::string_view rest = line;
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (!rest.empty() && rest.front() == '"') {
        rest.remove_prefix(1);
        return std::string(rest.substr(0, rest.find('"')));
    }
    return Trim(rest.substr(0, rest.find(',')));
}

bool MeetSettingsFile::Exists() const {
    return FileExists(m_drives, kPath);
}

bool MeetSettingsFile::PresentButUnreadable() const {
    const auto host = m_drives.Resolve(kPath);
    std::error_code ec;
    return host && std::filesystem::exists(*host, ec) && !Exists();
}

MeetSettingsFile::Contents MeetSettingsFile::Read() const {
    const std::string bytes = ReadWhole(m_drives.ResolveOrThrow(kPath));
    if (bytes.empty()) {
        throw Problem("The settings file " + std::string(kPath) +
                      " is empty; the meet code and database must be entered again.");
    }
    if (bytes.size() > kLargestSettingsFile) {
        throw Problem("The settings file " + std::string(kPath) +
                      " is far too large to be a settings file; it was not read.");
    }
    // A line ends at CR LF, a lone CR or a lone LF.
    const auto lineEnd = [&](size_t from) { return bytes.find_first_of("\r\n", from); };
    const auto nextLine = [&](size_t end) {
        if (end == std::string::npos) return bytes.size();
        if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') return end + 2;
        return end + 1;
    };
    Contents contents;
    const size_t firstEnd = lineEnd(0);
    contents.meetCode =
        Cp1252ToUtf8(ReadSettingsField(std::string_view(bytes).substr(0, firstEnd)));
    const auto field = [&](size_t start, size_t end) {
        return Cp1252ToUtf8(ReadSettingsField(std::string_view(bytes).substr(
            start, end == std::string::npos ? std::string::npos : end - start)));
    };
    const size_t second = nextLine(firstEnd);
    if (second < bytes.size()) {
        const size_t secondEnd = lineEnd(second);
        contents.databasePath = field(second, secondEnd);
        contents.hasPath = true;
        const size_t third = nextLine(secondEnd);
        if (third < bytes.size()) contents.lineSettings = field(third, lineEnd(third));
    }
    return contents;
}

void MeetSettingsFile::Write(const std::string& meetCode, const std::string& databasePath,
                             const std::string& lineSettings) const {
    const auto code = Utf8To1252(meetCode);
    if (!code) {
        throw Problem(
            "The meet code holds characters that the settings file cannot keep. "
            "Use letters, digits and signs of Western European languages.");
    }
    const auto path = Utf8To1252(databasePath);
    if (!path) {
        throw Problem(
            "The database path holds characters that the settings file cannot keep. "
            "Choose a database whose path uses Western European characters only.");
    }
    if (code->find_first_of("\r\n") != std::string::npos ||
        path->find_first_of("\r\n") != std::string::npos) {
        throw Problem("The meet code and the database path must each fit on one line.");
    }
    // Line settings are checked before they get here: digits, letters and commas.
    if (lineSettings.find_first_of("\"\r\n") != std::string::npos || !Utf8To1252(lineSettings)) {
        throw Problem("The line settings \"" + lineSettings +
                      "\" cannot be kept in the settings file.");
    }
    const std::filesystem::path host = m_drives.ResolveOrThrow(kPath);
    const std::string where = std::string(kPath) + " (" + host.string() + ")";
    std::string contents = "\"" + *code + "\"\r\n\"" + *path + "\"\r\n";
    if (!lineSettings.empty()) contents += "\"" + lineSettings + "\"\r\n";

    // Write a new file beside the old one and put it in place whole, so that a failure
    // part-way (a full disk) leaves the earlier settings intact.
    std::filesystem::path temporary = host;
    temporary += ".new";
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        throw Problem("The settings file " + where + " cannot be written: " + std::strerror(errno));
    }
    try {
        WriteAll(fd, contents, where);
        if (::fsync(fd) != 0) {
            throw Problem("The settings file " + where +
                          " cannot be written: " + std::strerror(errno));
        }
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    if (::close(fd) != 0 || ::rename(temporary.c_str(), host.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw Problem("The settings file " + where + " cannot be written: " + std::strerror(error));
    }
}

}  // namespace ares
