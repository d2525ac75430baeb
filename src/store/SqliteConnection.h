#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "store/StoreError.h"

struct sqlite3;

namespace ares {

// Whether a failure with this SQLite result code may pass: the file locked by another
// program, the disk full or failing, out of memory, the file made read-only.
StoreFailure SqliteFailure(int resultCode);

// One SQLite connection, closed when the object goes. Every failure is thrown as StoreError
// whose text says what was being done and carries SQLite's own reason.
class SqliteConnection {
public:
    // Opens the file with exactly these sqlite3_open_v2 flags; the text "what" names the
    // file in the error.
    SqliteConnection(const std::filesystem::path& file, int flags, std::string_view what);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    sqlite3* Handle() const { return m_db; }

    // Runs SQL that returns no rows (pragmas that answer are read through SqliteStatement).
    void Execute(const std::string& sql, std::string_view what);

    // Closes now and reports a failure; afterwards the object holds no connection.
    void Close();

    // Throws StoreError "<what>: <SQLite's message>" for a result code that is not OK.
    void Check(int resultCode, std::string_view what) const;
    [[noreturn]] void Fail(std::string_view what) const;

private:
    sqlite3* m_db = nullptr;
};

}  // namespace ares
