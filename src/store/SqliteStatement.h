#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3_stmt;

namespace ares {

class SqliteConnection;

// One prepared statement, finalized when the object goes. It must not outlive its
// connection. Values are always bound as parameters, never spliced into the SQL.
class SqliteStatement {
public:
    // Prepares exactly one statement: SQL that holds a second statement after the first is
    // refused, so a stored text cannot smuggle one in. "what" begins every error text of the
    // statement ("Cannot add a time to Time_Record"); SQLite's reason follows it.
    SqliteStatement(const SqliteConnection& connection, std::string_view sql,
                    std::string_view what);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Texts are bound with their length, so blanks, NUL bytes and any other byte survive.
    // The bytes must stay in place until the statement has been stepped and reset.
    void BindText(int index, std::string_view text);
    // As BindText, but SQLite keeps a copy, so the bytes may go at once.
    void BindTextCopy(int index, std::string_view text);
    void BindDouble(int index, double value);
    void BindInt64(int index, int64_t value);
    void BindNull(int index);
    // Sets every parameter back to NULL.
    void ClearBindings();

    // True while a row is there to read; false once the statement has run to its end.
    bool Step();
    // Makes the statement ready to run again (bindings stay); ends its read of the database.
    void Reset();
    // Runs a statement that returns no rows, then resets it.
    void Run();

    int ColumnCount() const;
    std::string ColumnName(int column) const;
    bool ColumnIsNull(int column) const;
    int64_t ColumnInt64(int column) const;
    double ColumnDouble(int column) const;
    // The column's bytes, with their length (a text may hold NUL bytes).
    std::string ColumnText(int column) const;

    int ParameterCount() const;
    // "?3" for a parameter written ?3, empty for a bare ?.
    std::string ParameterName(int index) const;
    bool IsReadOnly() const;

private:
    void CheckBind(int resultCode, int index);

    const SqliteConnection& m_connection;
    sqlite3_stmt* m_statement = nullptr;
    std::string m_what;
};

}  // namespace ares
