#include "store/ConnectionFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <system_error>

#include "platform/HostFile.h"
#include "store/DatabaseFileFormat.h"
#include "store/OdbcConnectionString.h"
#include "store/StoreError.h"

namespace ares {
namespace {

std::string Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::string ReadConnectionFileText(const std::filesystem::path& host, std::string_view shownPath,
                                   std::string& what) {
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "\"" + std::string(...).
    what = "Cannot use the connection file \"";
    what.append(shownPath).append("\"");
    std::ifstream in(host, std::ios::binary);
    if (!in) throw StoreError(what + ": " + std::strerror(errno));
    std::string bytes;
    bytes.resize(kConnectionFileMaxBytes + 1);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.size() > kConnectionFileMaxBytes) {
        throw StoreError(what + ": it is longer than " + std::to_string(kConnectionFileMaxBytes) +
                         " bytes");
    }
    return Trimmed(bytes);
}

std::string ReadOdbcConnectionFile(const std::filesystem::path& host, std::string_view shownPath) {
    std::string what;
    std::string connectionString = ReadConnectionFileText(host, shownPath, what);
    CheckOdbcConnectionString(connectionString, what);
    return connectionString;
}

void WriteNewConnectionFile(const std::filesystem::path& path, const std::string& content,
                            const std::string& what) {
    std::optional<HostFile> file;
    try {
        // Exclusively, so that a file appearing between a check and the creation is never
        // overwritten either.
        file.emplace(path, HostFile::Mode::CreateNew);
    } catch (const std::system_error& error) {
        if (HostFile::AlreadyExists(error)) {
            throw StoreError(what +
                             ": the file already exists, and an existing file is never "
                             "overwritten");
        }
        throw StoreError(what + ": " + error.code().message());
    }
    try {
        file->WriteAll(content);
        file->Close();
    } catch (const std::system_error& error) {
        file.reset();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        throw StoreError(what + ": " + error.code().message());
    }
}

void WriteConnectionFileAndCreate(const std::filesystem::path& path,
                                  const std::string& connectionString, const std::string& what,
                                  const std::function<void()>& createTables) {
    WriteNewConnectionFile(path, connectionString + "\n", what);
    try {
        createTables();
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        throw;
    }
}

}  // namespace ares
