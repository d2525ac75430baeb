#include "store/OdbcStatement.h"

#include <algorithm>
#include <cstdint>

#include "util/Utf16.h"

namespace ares {
namespace {

// Texts longer than this go as long texts: some drivers (Access's) refuse a longer VARCHAR.
constexpr size_t kLongTextCharacters = 255;

// The C type a value of an SQL type is given in.
SQLSMALLINT CTypeOf(SQLSMALLINT sqlType) {
    switch (sqlType) {
        case SQL_DOUBLE:
        case SQL_FLOAT:
        case SQL_REAL:
            return SQL_C_DOUBLE;
        case SQL_INTEGER:
        case SQL_SMALLINT:
        case SQL_TINYINT:
        case SQL_BIGINT:
            return SQL_C_SBIGINT;
        default:
            return SQL_C_WCHAR;
    }
}

}  // namespace

void OdbcParameters::AddText(std::string_view utf8) {
    m_values.emplace_back(Utf16FromUtf8(utf8));
}

void OdbcParameters::AddDouble(double value) {
    m_values.emplace_back(value);
}

void OdbcParameters::AddInteger(int64_t value, SQLSMALLINT sqlType) {
    // A value past 32 bits goes as BIGINT whatever the column says.
    const bool fits = value >= INT32_MIN && value <= INT32_MAX;
    m_values.emplace_back(
        Integer{value, static_cast<int32_t>(value), fits ? sqlType : SQLSMALLINT(SQL_BIGINT)});
}

void OdbcParameters::AddNull(SQLSMALLINT sqlType) {
    m_values.emplace_back(Null{sqlType});
}

OdbcStatement::OdbcStatement(OdbcConnection& db, std::string_view what)
    : m_db(db), m_statement(db.NewStatement(what)) {}

// SQL goes to the driver as UTF-16 on Windows, where the narrow forms would read it in the
// system's code page; as UTF-8 bytes elsewhere, where drivers take the narrow forms as such.
void OdbcStatement::Prepare(const std::string& sql, std::string_view what) {
#ifdef _WIN32
    std::u16string text = Utf16FromUtf8(sql);
    m_db.Check(SQLPrepareW(m_statement.Get(), reinterpret_cast<SQLWCHAR*>(text.data()),
                           static_cast<SQLINTEGER>(text.size())),
               m_statement, what);
#else
    std::string text = sql;
    m_db.Check(SQLPrepare(m_statement.Get(), reinterpret_cast<SQLCHAR*>(text.data()),
                          static_cast<SQLINTEGER>(text.size())),
               m_statement, what);
#endif
}

void OdbcStatement::Bind(const OdbcParameters& values, std::string_view what) {
    m_db.Check(SQLFreeStmt(m_statement.Get(), SQL_RESET_PARAMS), m_statement, what);
    m_indicators.assign(values.m_values.size(), 0);
    for (size_t i = 0; i < values.m_values.size(); ++i) {
        const auto number = static_cast<SQLUSMALLINT>(i + 1);
        SQLLEN& indicator = m_indicators[i];
        // The driver only reads through these pointers; the API takes them as writable.
        const OdbcParameters::Value& value = values.m_values[i];
        SQLRETURN rc = SQL_SUCCESS;
        if (const auto* text = std::get_if<std::u16string>(&value)) {
            indicator = static_cast<SQLLEN>(text->size() * sizeof(char16_t));
            const SQLULEN characters = std::max<SQLULEN>(text->size(), 1);
            rc = SQLBindParameter(
                m_statement.Get(), number, SQL_PARAM_INPUT, SQL_C_WCHAR,
                text->size() > kLongTextCharacters ? SQL_WLONGVARCHAR : SQL_WVARCHAR, characters, 0,
                const_cast<char16_t*>(text->data()), indicator, &indicator);
        } else if (const auto* real = std::get_if<double>(&value)) {
            rc = SQLBindParameter(m_statement.Get(), number, SQL_PARAM_INPUT, SQL_C_DOUBLE,
                                  SQL_DOUBLE, 15, 0, const_cast<double*>(real), 0, &indicator);
        } else if (const auto* integer = std::get_if<OdbcParameters::Integer>(&value)) {
            rc = SQLBindParameter(m_statement.Get(), number, SQL_PARAM_INPUT, SQL_C_SBIGINT,
                                  integer->sqlType, 0, 0, const_cast<int64_t*>(&integer->value), 0,
                                  &indicator);
        } else {
            // Given as a value of its own type, so that a server that types its parameters
            // (PostgreSQL) knows the type of a NULL too.
            const auto& null = std::get<OdbcParameters::Null>(value);
            indicator = SQL_NULL_DATA;
            rc = SQLBindParameter(m_statement.Get(), number, SQL_PARAM_INPUT, CTypeOf(null.sqlType),
                                  null.sqlType, 1, 0, nullptr, 0, &indicator);
        }
        m_db.Check(rc, m_statement, what);
    }
}

void OdbcStatement::Execute(const OdbcParameters& values, std::string_view what) {
    Bind(values, what);
    const SQLRETURN rc = SQLExecute(m_statement.Get());
    // A statement that touched no row says SQL_NO_DATA; that is no failure.
    if (rc != SQL_NO_DATA) m_db.Check(rc, m_statement, what);
}

void OdbcStatement::ExecuteDirect(const std::string& sql, std::string_view what) {
    ExecuteDirect(sql, OdbcParameters{}, what);
}

void OdbcStatement::ExecuteDirect(const std::string& sql, const OdbcParameters& values,
                                  std::string_view what) {
    Bind(values, what);
#ifdef _WIN32
    std::u16string text = Utf16FromUtf8(sql);
    const SQLRETURN rc = SQLExecDirectW(m_statement.Get(), reinterpret_cast<SQLWCHAR*>(text.data()),
                                        static_cast<SQLINTEGER>(text.size()));
#else
    std::string text = sql;
    const SQLRETURN rc = SQLExecDirect(m_statement.Get(), reinterpret_cast<SQLCHAR*>(text.data()),
                                       static_cast<SQLINTEGER>(text.size()));
#endif
    if (rc != SQL_NO_DATA) m_db.Check(rc, m_statement, what);
}

int OdbcStatement::ResultColumnCount(std::string_view what) {
    SQLSMALLINT columns = 0;
    m_db.Check(SQLNumResultCols(m_statement.Get(), &columns), m_statement, what);
    return columns;
}

std::string OdbcStatement::ResultColumnName(int column, std::string_view what) {
    return ResultColumnText(column, SQL_DESC_NAME, what);
}

SQLLEN OdbcStatement::ResultColumnNumber(int column, SQLUSMALLINT field, std::string_view what) {
    SQLLEN value = 0;
    m_db.Check(SQLColAttribute(m_statement.Get(), static_cast<SQLUSMALLINT>(column), field, nullptr,
                               0, nullptr, &value),
               m_statement, what);
    return value;
}

std::string OdbcStatement::ResultColumnText(int column, SQLUSMALLINT field, std::string_view what) {
    std::vector<SQLWCHAR> text(256);
    SQLSMALLINT bytes = 0;
    m_db.Check(
        SQLColAttributeW(m_statement.Get(), static_cast<SQLUSMALLINT>(column), field, text.data(),
                         static_cast<SQLSMALLINT>(text.size() * sizeof(SQLWCHAR)), &bytes, nullptr),
        m_statement, what);
    const size_t units = std::min(
        static_cast<size_t>(std::max<SQLSMALLINT>(bytes, 0)) / sizeof(SQLWCHAR), text.size() - 1);
    return Utf8FromUtf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), units));
}

bool OdbcStatement::Fetch(std::string_view what) {
    const SQLRETURN rc = SQLFetch(m_statement.Get());
    if (rc == SQL_NO_DATA) return false;
    m_db.Check(rc, m_statement, what);
    return true;
}

std::optional<int64_t> OdbcStatement::Integer(int column, std::string_view what, bool wide) {
    int64_t value = 0;
    int32_t narrow = 0;
    SQLLEN indicator = 0;
    m_db.Check(SQLGetData(m_statement.Get(), static_cast<SQLUSMALLINT>(column),
                          wide ? SQL_C_SBIGINT : SQL_C_SLONG,
                          wide ? static_cast<void*>(&value) : static_cast<void*>(&narrow),
                          wide ? sizeof value : sizeof narrow, &indicator),
               m_statement, what);
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    return wide ? value : narrow;
}

std::optional<std::string> OdbcStatement::Text(int column, std::string_view what) {
    std::u16string text;
    std::vector<char16_t> chunk(512);
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(
            m_statement.Get(), static_cast<SQLUSMALLINT>(column), SQL_C_WCHAR, chunk.data(),
            static_cast<SQLLEN>(chunk.size() * sizeof(char16_t)), &indicator);
        if (rc == SQL_NO_DATA) break;
        m_db.Check(rc, m_statement, what);
        if (indicator == SQL_NULL_DATA) return std::nullopt;
        // Each call ends the chunk with a NUL; a whole chunk less it when more is to come.
        const size_t room = chunk.size() - 1;
        const size_t got =
            indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) / sizeof(char16_t) > room
                ? room
                : static_cast<size_t>(indicator) / sizeof(char16_t);
        text.append(chunk.data(), got);
        if (rc == SQL_SUCCESS) break;
    }
    return Utf8FromUtf16(text);
}

void OdbcStatement::CloseCursor() {
    SQLFreeStmt(m_statement.Get(), SQL_CLOSE);
}

}  // namespace ares
