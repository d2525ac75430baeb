#include "store/DatabaseFileFormat.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

#include "store/ResultsStore.h"

namespace ares {
namespace {

constexpr std::string_view kSqliteMagic{"SQLite format 3\0", 16};
constexpr size_t kAccessMagicOffset = 4;
constexpr std::string_view kJetMagic = "Standard Jet DB";
constexpr std::string_view kAceMagic = "Standard ACE DB";
constexpr size_t kBytesLookedAt = 32;

}  // namespace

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
    std::string head(kBytesLookedAt, '\0');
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
    return DatabaseFileFormat::Unknown;
}

}  // namespace ares
