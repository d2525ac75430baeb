#include "store/PostgresSchema.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "store/ConnectionFile.h"
#include "store/DatabaseFileFormat.h"
#include "store/PostgresConnection.h"
#include "store/ResultsSchema.h"
#include "store/StoreError.h"

namespace ares {
namespace {

namespace fs = std::filesystem;

// Creates the file exclusively, so that a file appearing between a check and the creation is
// never overwritten either.
void WriteNewConnectionFile(const fs::path& path, const std::string& content,
                            const std::string& what) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        if (error == EEXIST) {
            throw StoreError(what +
                             ": the file already exists, and an existing file is never "
                             "overwritten");
        }
        throw StoreError(what + ": " + std::strerror(error));
    }
    size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            std::error_code ignored;
            fs::remove(path, ignored);
            throw StoreError(what + ": " + std::strerror(error));
        }
        written += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        std::error_code ignored;
        fs::remove(path, ignored);
        throw StoreError(what + ": " + std::strerror(error));
    }
}

void CreateTables(const std::string& connectionString, const std::string& what) {
    PostgresConnection db(connectionString, what);
    db.Execute("BEGIN", what);
    for (const std::string_view table : {kTimeRecordTable, kStoredQueryTable}) {
        PgParameters name;
        name.AddText(table);
        const PgResult found = db.Execute("SELECT to_regclass($1) IS NOT NULL", name, what);
        if (std::string_view(PQgetvalue(found.get(), 0, 0)) == "t") {
            throw StoreError(what + ": the database already has a table " + std::string(table) +
                             ", and existing tables are never overwritten");
        }
    }
    db.Execute(std::string(kPostgresResultsSchemaSql), what);
    PgParameters query;
    query.AddText(kHeatQueryName);
    query.AddText(kHeatQuerySql);
    db.Execute("INSERT INTO Stored_Query (Name, Sql) VALUES ($1, $2)", query, what);
    // Leaving without COMMIT (a failure above) ends the connection, and the server rolls
    // the whole transaction back.
    db.Execute("COMMIT", what);
    db.Close();
}

}  // namespace

void CreatePostgresResultsDatabase(const fs::path& connectionFile,
                                   std::string_view connectionString) {
    const std::string fileWhat = "Cannot create the connection file " + connectionFile.string();
    const std::string text(connectionString);
    if (!IsConnectionFileText(text + "\n")) {
        throw StoreError(fileWhat +
                         ": the connection string must be a postgresql:// URI or key=value "
                         "settings on one line, at most " +
                         std::to_string(kConnectionFileMaxBytes - 1) + " characters");
    }
    CheckConnectionString(text, fileWhat);
    WriteNewConnectionFile(connectionFile, text + "\n", fileWhat);
    try {
        CreateTables(text, "Cannot create the results tables on the server");
    } catch (...) {
        std::error_code ignored;
        fs::remove(connectionFile, ignored);
        throw;
    }
}

}  // namespace ares
