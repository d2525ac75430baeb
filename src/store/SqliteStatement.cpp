#include "store/SqliteStatement.h"

#include <sqlite3.h>

#include <limits>

#include "store/SqliteConnection.h"
#include "store/StoreError.h"

namespace ares {
namespace {

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

SqliteStatement::SqliteStatement(const SqliteConnection& connection, std::string_view sql,
                                 std::string_view what)
    : m_connection(connection), m_what(what) {
    if (sql.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        throw StoreError(m_what + ": the SQL text is too long");
    }
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(connection.Handle(), sql.data(), static_cast<int>(sql.size()),
                                      &m_statement, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        connection.Fail(m_what);
    }
    if (m_statement == nullptr) {
        throw StoreError(m_what + ": the SQL text holds no statement");
    }
    // Whatever follows the first statement must be blanks or comments. A comment alone
    // prepares to no statement, which is how what remains is checked.
    std::string_view rest(tail, static_cast<size_t>(sql.data() + sql.size() - tail));
    while (!IsBlank(rest)) {
        sqlite3_stmt* next = nullptr;
        const char* nextTail = nullptr;
        const int nextRc = sqlite3_prepare_v2(connection.Handle(), rest.data(),
                                              static_cast<int>(rest.size()), &next, &nextTail);
        const bool isStatement = nextRc != SQLITE_OK || next != nullptr || nextTail == rest.data();
        sqlite3_finalize(next);
        if (isStatement) {
            sqlite3_finalize(m_statement);
            m_statement = nullptr;
            throw StoreError(m_what + ": the SQL text holds more than one statement");
        }
        rest =
            std::string_view(nextTail, static_cast<size_t>(rest.data() + rest.size() - nextTail));
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_statement);
}

void SqliteStatement::CheckBind(int resultCode, int index) {
    if (resultCode != SQLITE_OK) {
        m_connection.Fail(m_what + " (parameter " + std::to_string(index) + ")");
    }
}

void SqliteStatement::BindText(int index, std::string_view text) {
    // SQLITE_STATIC: the caller keeps the bytes until the step is done, which saves a copy
    // per field on the append path.
    CheckBind(sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_STATIC,
                                  SQLITE_UTF8),
              index);
}

void SqliteStatement::BindTextCopy(int index, std::string_view text) {
    CheckBind(sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                  SQLITE_UTF8),
              index);
}

void SqliteStatement::BindDouble(int index, double value) {
    CheckBind(sqlite3_bind_double(m_statement, index, value), index);
}

void SqliteStatement::BindInt64(int index, int64_t value) {
    CheckBind(sqlite3_bind_int64(m_statement, index, value), index);
}

void SqliteStatement::BindNull(int index) {
    CheckBind(sqlite3_bind_null(m_statement, index), index);
}

void SqliteStatement::ClearBindings() {
    sqlite3_clear_bindings(m_statement);
}

bool SqliteStatement::Step() {
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The message belongs to this failure only until the next call on the connection, so
    // it is read before the statement is reset.
    const std::string reason = sqlite3_errmsg(m_connection.Handle());
    sqlite3_reset(m_statement);
    throw StoreError(m_what + ": " + reason, SqliteFailure(rc));
}

void SqliteStatement::Reset() {
    sqlite3_reset(m_statement);
}

void SqliteStatement::Run() {
    while (Step()) {
    }
    Reset();
}

int SqliteStatement::ColumnCount() const {
    return sqlite3_column_count(m_statement);
}

std::string SqliteStatement::ColumnName(int column) const {
    const char* name = sqlite3_column_name(m_statement, column);
    return name != nullptr ? name : "";
}

bool SqliteStatement::ColumnIsNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

int64_t SqliteStatement::ColumnInt64(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

double SqliteStatement::ColumnDouble(int column) const {
    return sqlite3_column_double(m_statement, column);
}

std::string SqliteStatement::ColumnText(int column) const {
    // Ask for the bytes first, then their count, as SQLite documents for this pair.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
    const int count = sqlite3_column_bytes(m_statement, column);
    return bytes != nullptr ? std::string(bytes, static_cast<size_t>(count)) : std::string();
}

int SqliteStatement::ParameterCount() const {
    return sqlite3_bind_parameter_count(m_statement);
}

std::string SqliteStatement::ParameterName(int index) const {
    const char* name = sqlite3_bind_parameter_name(m_statement, index);
    return name != nullptr ? name : "";
}

bool SqliteStatement::IsReadOnly() const {
    return sqlite3_stmt_readonly(m_statement) != 0;
}

}  // namespace ares
