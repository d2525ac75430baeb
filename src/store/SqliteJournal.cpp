#include "store/SqliteJournal.h"

#include <sqlite3.h>

#include <string>

#include "store/SqliteConnection.h"
#include "store/SqliteStatement.h"
#include "store/StoreError.h"

namespace ares {

void SetUpSharedJournal(SqliteConnection& db, std::string_view what) {
    const std::string prefix(what);
    db.Check(sqlite3_busy_timeout(db.Handle(), kBusyTimeoutMs),
             prefix + ": cannot set the busy timeout");

    SqliteStatement journal(db, "PRAGMA journal_mode = WAL",
                            prefix + ": cannot set WAL journal mode");
    // The pragma answers with the mode now in force; a file system that cannot share memory
    // between processes, or another program holding the file, leaves the old mode.
    const std::string mode = journal.Step() ? journal.ColumnText(0) : std::string();
    journal.Reset();
    if (sqlite3_stricmp(mode.c_str(), "wal") != 0) {
        throw StoreError(prefix + ": cannot set WAL journal mode (the database stays in \"" + mode +
                         "\" mode), so times could not be written while others read");
    }
    db.Execute("PRAGMA synchronous = FULL", prefix + ": cannot set synchronous FULL");
}

}  // namespace ares
