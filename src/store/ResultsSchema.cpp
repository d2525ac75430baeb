#include "store/ResultsSchema.h"

#include <sqlite3.h>

#include <string>
#include <system_error>

#include "platform/HostFile.h"
#include "store/SqliteConnection.h"
#include "store/SqliteJournal.h"
#include "store/SqliteStatement.h"
#include "store/StoreError.h"

namespace ares {
namespace {

namespace fs = std::filesystem;

// Creates the file exclusively, so that a file appearing between a check and the creation
// is never overwritten either.
void CreateEmptyFileExclusively(const fs::path& path) {
    try {
        HostFile(path, HostFile::Mode::CreateNew).Close();
    } catch (const std::system_error& error) {
        if (HostFile::AlreadyExists(error)) {
            throw StoreError("Cannot create the results database " + path.string() +
                             ": the file already exists, and an existing file is never "
                             "overwritten");
        }
        throw StoreError("Cannot create the results database " + path.string() + ": " +
                         error.code().message());
    }
}

void RemoveDatabaseFiles(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
    fs::remove(fs::path(path.string() + "-wal"), ignored);
    fs::remove(fs::path(path.string() + "-shm"), ignored);
    fs::remove(fs::path(path.string() + "-journal"), ignored);
}

void LayDownSchema(const fs::path& path) {
    const std::string what = "Cannot create the results database " + path.string();
    // An empty file is a valid empty SQLite database, so no CREATE flag is needed.
    SqliteConnection db(path, SQLITE_OPEN_READWRITE, what);
    SetUpSharedJournal(db, what);
    db.Execute("BEGIN", what);
    db.Execute(std::string(kResultsSchemaSql), what);
    {
        SqliteStatement addQuery(db, "INSERT INTO Stored_Query (Name, Sql) VALUES (?1, ?2)", what);
        addQuery.BindText(1, kHeatQueryName);
        addQuery.BindText(2, kHeatQuerySql);
        addQuery.Run();
    }
    db.Execute("COMMIT", what);
    db.Close();
}

}  // namespace

void CreateResultsDatabase(const fs::path& hostPath) {
    // A journal left beside the name by a database that was deleted would be played into
    // the new file when it is first opened.
    for (const char* suffix : {"-wal", "-journal"}) {
        const fs::path leftover(hostPath.string() + suffix);
        std::error_code ec;
        if (fs::exists(fs::symlink_status(leftover, ec))) {
            throw StoreError("Cannot create the results database " + hostPath.string() +
                             ": a journal file " + leftover.string() +
                             " is left beside it; remove it first");
        }
    }
    CreateEmptyFileExclusively(hostPath);
    try {
        LayDownSchema(hostPath);
    } catch (...) {
        RemoveDatabaseFiles(hostPath);
        throw;
    }
}

}  // namespace ares
