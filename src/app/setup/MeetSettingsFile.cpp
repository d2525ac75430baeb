#include "app/setup/MeetSettingsFile.h"

#include <filesystem>
#include <string>

#include "platform/DriveMap.h"
#include "platform/FileExists.h"
#include "platform/HostFile.h"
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
    try {
        HostFile file(host, HostFile::Mode::Read);
        std::string bytes;
        char buffer[4096];
        while (const size_t got = file.Read(buffer, sizeof buffer)) {
            bytes.append(buffer, got);
            if (bytes.size() > kLargestSettingsFile) break;
        }
        return bytes;
    } catch (const std::system_error& error) {
        throw MeetSettingsFile::Problem("The settings file " + host.string() +
                                        " cannot be read: " + error.code().message());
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
        if (third < bytes.size()) {
            const size_t thirdEnd = lineEnd(third);
            contents.lineSettings = field(third, thirdEnd);
            const size_t fourth = nextLine(thirdEnd);
            if (fourth < bytes.size()) contents.webBoard = field(fourth, lineEnd(fourth));
        }
    }
    return contents;
}

void MeetSettingsFile::Write(const std::string& meetCode, const std::string& databasePath,
                             const LineSettings& lineSettings, const std::string& webBoard) const {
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
    // The web board's address is checked before too: digits, letters, dots, colons, brackets.
    if (webBoard.find_first_of("\"\r\n") != std::string::npos || !Utf8To1252(webBoard)) {
        throw Problem("The web board's address \"" + webBoard +
                      "\" cannot be kept in the settings file.");
    }
    const std::filesystem::path host = m_drives.ResolveOrThrow(kPath);
    const std::string where = std::string(kPath) + " (" + host.string() + ")";
    std::string contents = "\"" + *code + "\"\r\n\"" + *path + "\"\r\n";
    if (lineSettings != LineSettings{} || !webBoard.empty()) {
        contents += "\"" + lineSettings.Text() + "\"\r\n";
    }
    if (!webBoard.empty()) contents += "\"" + webBoard + "\"\r\n";

    // Write a new file beside the old one and put it in place whole, so that a failure
    // part-way (a full disk) leaves the earlier settings intact.
    std::filesystem::path temporary = host;
    temporary += ".new";
    try {
        HostFile file(temporary, HostFile::Mode::Truncate);
        try {
            file.WriteAll(contents);
            file.Flush();
            file.Close();
            PutFileInPlace(temporary, host);
        } catch (...) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw;
        }
    } catch (const std::system_error& error) {
        if (HostFile::IsRefusedLink(error)) {
            throw Problem("The settings file " + where + " cannot be written: its temporary " +
                          temporary.string() + " is a symbolic link, which the program does " +
                          "not follow. Remove the link and try again.");
        }
        throw Problem("The settings file " + where +
                      " cannot be written: " + error.code().message());
    }
}

}  // namespace ares
