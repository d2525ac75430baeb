#include "store/DatabaseFileFormat.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

#include "store/OdbcConnectionString.h"
#include "store/StoreError.h"

namespace ares {
namespace {

constexpr std::string_view kSqliteMagic{"SQLite format 3\0", 16};
constexpr size_t kAccessMagicOffset = 4;
constexpr std::string_view kJetMagic = "Standard Jet DB";
constexpr std::string_view kAceMagic = "Standard ACE DB";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Text as a connection string can hold it: no control characters other than blanks and
// line ends (so no NUL, as in any binary file).
bool IsConnectionText(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return IsBlank(c) || (u >= 0x20 && u != 0x7f);
    });
}

// A URI, or a first word followed by '=' as a key=value string begins. Whether the rest is a
// connection string libpq can use is found out when the file is read for connecting, so that
// a mistyped key is reported by name rather than as "not a results database".
bool LooksLikeConnectionString(std::string_view bytes) {
    const size_t first = bytes.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return false;
    const std::string_view text = bytes.substr(first);
    if (text.starts_with("postgresql://") || text.starts_with("postgres://")) return true;
    size_t at = 0;
    while (at < text.size() &&
           (std::isalpha(static_cast<unsigned char>(text[at])) || text[at] == '_')) {
        ++at;
    }
    if (at == 0) return false;
    while (at < text.size() && IsBlank(text[at])) ++at;
    return at < text.size() && text[at] == '=';
}

}  // namespace

bool IsConnectionFileText(std::string_view bytes) {
    return bytes.size() <= kConnectionFileMaxBytes && IsConnectionText(bytes) &&
           LooksLikeConnectionString(bytes);
}

DatabaseFileFormat SniffDatabaseFile(const std::filesystem::path& host,
                                     std::string_view shownPath) {
    namespace fs = std::filesystem;
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "\"" + std::string(...).
    std::string shown = "\"";
    shown.append(shownPath).append("\"");
    std::error_code ec;
    const fs::file_status status = fs::status(host, ec);
    if (!fs::exists(status)) {
        throw StoreError("Could not find file " + shown + " (" + host.string() + ")");
    }
    if (fs::is_directory(status)) {
        throw StoreError(shown + " is a folder, not a results database");
    }
    std::ifstream in(host, std::ios::binary);
    if (!in) {
        throw StoreError("Cannot read " + shown + ": " + std::strerror(errno));
    }
    // One byte more than a connection file may hold, to tell a longer file from one.
    std::string head(kConnectionFileMaxBytes + 1, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    if (head.empty()) {
        throw StoreError(shown + " is empty, not a results database");
    }
    const std::string_view bytes(head);
    if (bytes.substr(0, kSqliteMagic.size()) == kSqliteMagic) return DatabaseFileFormat::Sqlite;
    if (bytes.size() > kAccessMagicOffset) {
        const std::string_view access = bytes.substr(kAccessMagicOffset);
        if (access.substr(0, kJetMagic.size()) == kJetMagic) return DatabaseFileFormat::Jet;
        if (access.substr(0, kAceMagic.size()) == kAceMagic) return DatabaseFileFormat::Ace;
    }
    if (IsConnectionFileText(bytes)) {
        return BeginsAsOdbcConnectionString(bytes) ? DatabaseFileFormat::OdbcConnectionFile
                                                   : DatabaseFileFormat::PostgresConnectionFile;
    }
    return DatabaseFileFormat::Unknown;
}

}  // namespace ares
