#include "store/SqliteConnection.h"

#include <sqlite3.h>

#include "store/StoreError.h"

namespace ares {

StoreFailure SqliteFailure(int resultCode) {
    switch (resultCode & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_NOMEM:
        case SQLITE_READONLY:
        case SQLITE_IOERR:
        case SQLITE_FULL:
        case SQLITE_CANTOPEN:
        case SQLITE_PROTOCOL:
            return StoreFailure::Passing;
        default:
            return StoreFailure::Lasting;
    }
}

SqliteConnection::SqliteConnection(const std::filesystem::path& file, int flags,
                                   std::string_view what) {
#ifdef _WIN32
    // SQLite takes file names in UTF-8 on Windows.
    const std::u8string name = file.u8string();
    const int rc =
        sqlite3_open_v2(reinterpret_cast<const char*>(name.c_str()), &m_db, flags, nullptr);
#else
    const int rc = sqlite3_open_v2(file.c_str(), &m_db, flags, nullptr);
#endif
    if (rc != SQLITE_OK) {
        // The handle is set even when the open fails (unless memory ran out) and must be
        // closed; its message is the reason.
        const std::string reason = m_db != nullptr ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw StoreError(std::string(what) + ": " + reason);
    }
    sqlite3_extended_result_codes(m_db, 1);
}

SqliteConnection::~SqliteConnection() {
    // Statements are finalized before their connection goes (their owners are destroyed
    // first); close_v2 only guards against a statement left behind by a fault.
    if (m_db != nullptr) sqlite3_close_v2(m_db);
}

void SqliteConnection::Execute(const std::string& sql, std::string_view what) {
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const std::string reason = message != nullptr ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw StoreError(std::string(what) + ": " + reason,
                         SqliteFailure(sqlite3_extended_errcode(m_db)));
    }
}

void SqliteConnection::Close() {
    if (m_db == nullptr) return;
    const int rc = sqlite3_close(m_db);
    if (rc != SQLITE_OK) {
        // Only a statement still open makes close fail; the connection then closes as soon
        // as that statement is finalized.
        const std::string reason = sqlite3_errmsg(m_db);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw StoreError("Cannot close the results database: " + reason);
    }
    m_db = nullptr;
}

void SqliteConnection::Check(int resultCode, std::string_view what) const {
    if (resultCode != SQLITE_OK) Fail(what);
}

void SqliteConnection::Fail(std::string_view what) const {
    throw StoreError(std::string(what) + ": " + sqlite3_errmsg(m_db),
                     SqliteFailure(sqlite3_extended_errcode(m_db)));
}

}  // namespace ares
