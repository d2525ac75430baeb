#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "store/OdbcConnection.h"

namespace ares {

// Values for a statement's ? markers, in marker order, bound when the statement runs. Texts
// go to the driver as UTF-16 (SQL_C_WCHAR), so characters arrive whatever the code page of
// the machine or the driver.
class OdbcParameters {
public:
    void AddText(std::string_view utf8);
    void AddDouble(double value);
    // An integer for a column of the given SQL type (SQL_INTEGER, SQL_BIGINT, ...), given as a
    // 32-bit one unless the type is SQL_BIGINT: older drivers (Access's) know no 64-bit C type.
    void AddInteger(int64_t value, SQLSMALLINT sqlType);
    // NULL of the given SQL type.
    void AddNull(SQLSMALLINT sqlType = SQL_WVARCHAR);
    size_t Size() const { return m_values.size(); }

private:
    friend class OdbcStatement;
    struct Null {
        SQLSMALLINT sqlType;
    };
    struct Integer {
        int64_t value;
        int32_t narrow;  // the value as a 32-bit one, for a column narrower than BIGINT
        SQLSMALLINT sqlType;
    };
    using Value = std::variant<Null, std::u16string, double, Integer>;
    std::vector<Value> m_values;
};

// One statement handle of a connection: prepared or run at once, with its result read by
// column number (1, 2, ...). Every call is checked; failures throw OdbcError beginning with
// the given "what".
class OdbcStatement {
public:
    OdbcStatement(OdbcConnection& db, std::string_view what);

    void Prepare(const std::string& sql, std::string_view what);
    // Binds the values (in marker order) and runs the prepared statement.
    void Execute(const OdbcParameters& values, std::string_view what);
    void ExecuteDirect(const std::string& sql, std::string_view what);
    void ExecuteDirect(const std::string& sql, const OdbcParameters& values, std::string_view what);

    // The columns of the result, 0 when the statement returns none.
    int ResultColumnCount(std::string_view what);
    std::string ResultColumnName(int column, std::string_view what);
    // A numeric attribute of a result column (SQL_DESC_AUTO_UNIQUE_VALUE, ...).
    SQLLEN ResultColumnNumber(int column, SQLUSMALLINT field, std::string_view what);
    std::string ResultColumnText(int column, SQLUSMALLINT field, std::string_view what);

    // Moves to the next row; false after the last.
    bool Fetch(std::string_view what);
    // A whole number, read as a 32-bit one unless `wide` (a BIGINT column): older drivers
    // (Access's) know no 64-bit C type.
    std::optional<int64_t> Integer(int column, std::string_view what, bool wide = false);
    std::optional<std::string> Text(int column, std::string_view what);
    // Ends reading the result, so that the handle can run again.
    void CloseCursor();

    const OdbcHandle& Handle() const { return m_statement; }
    // The statement's connection was replaced, and its handle went with the old one.
    void Abandon() { m_statement.Abandon(); }

private:
    void Bind(const OdbcParameters& values, std::string_view what);

    OdbcConnection& m_db;
    OdbcHandle m_statement;
    // Bound with the values, read by the driver while the statement runs.
    std::vector<SQLLEN> m_indicators;
};

}  // namespace ares
