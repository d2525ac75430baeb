#include "store/OdbcConnection.h"

#include <utility>
#include <vector>

#ifdef _WIN32
#include "util/Utf16.h"
#endif

namespace ares {
namespace {

// Seconds a connection attempt may take before the driver gives up, as for PostgreSQL.
constexpr SQLULEN kLoginTimeoutSeconds = 10;

// The SQLSTATEs that say the connection itself failed: class 08, and the server's own codes
// for a connection it ended (an administrator, a crash, a shutdown), as PostgreSQL's driver
// passes them on.
bool IsConnectionFailure(std::string_view sqlState) {
    return sqlState.starts_with("08") || sqlState.starts_with("57P0");
}

}  // namespace

StoreFailure OdbcError::OdbcFailure(std::string_view sqlState) {
    const std::string_view sqlClass = sqlState.substr(0, 2);
    const bool passing = IsConnectionFailure(sqlState) || sqlState == "HYT00" ||
                         sqlState == "HYT01" || sqlClass == "40" || sqlClass == "53" ||
                         sqlClass == "57" || sqlClass == "58" || sqlState == "55P03" ||
                         sqlState == "25006";
    return passing ? StoreFailure::Passing : StoreFailure::Lasting;
}

OdbcDiagnostics ReadOdbcDiagnostics(const OdbcHandle& handle) {
    OdbcDiagnostics diagnostics;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        std::vector<SQLCHAR> message(1024);
        SQLSMALLINT length = 0;
        const SQLRETURN rc =
            SQLGetDiagRec(handle.Type(), handle.Get(), record, state, &native, message.data(),
                          static_cast<SQLSMALLINT>(message.size()), &length);
        if (rc == SQL_NO_DATA || !SQL_SUCCEEDED(rc)) break;
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
            message.resize(static_cast<size_t>(length) + 1);
            SQLGetDiagRec(handle.Type(), handle.Get(), record, state, &native, message.data(),
                          static_cast<SQLSMALLINT>(message.size()), &length);
        }
        const std::string stateText(reinterpret_cast<const char*>(state));
        std::string text(reinterpret_cast<const char*>(message.data()));
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (diagnostics.firstSqlState.empty()) diagnostics.firstSqlState = stateText;
        if (!diagnostics.text.empty()) diagnostics.text += "; ";
        diagnostics.text += stateText + " " + text;
    }
    if (diagnostics.text.empty()) diagnostics.text = "the driver gave no reason";
    return diagnostics;
}

OdbcConnection::OdbcConnection(std::string connectionString, std::string what)
    : m_connectionString(std::move(connectionString)) {
    Connect(what);
}

OdbcConnection::~OdbcConnection() {
    if (m_connected) SQLDisconnect(m_connection.Get());
}

void OdbcConnection::Connect(std::string_view what) {
    const std::string prefix(what);
    if (!m_environment) {
        SQLHANDLE environment = SQL_NULL_HANDLE;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment))) {
            throw OdbcError(prefix + ": the ODBC driver manager could not be started", "");
        }
        m_environment = OdbcHandle(SQL_HANDLE_ENV, environment);
        Check(SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION,
                            reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
              m_environment, what);
    }
    SQLHANDLE connection = SQL_NULL_HANDLE;
    Check(SQLAllocHandle(SQL_HANDLE_DBC, m_environment.Get(), &connection), m_environment, what);
    m_connection = OdbcHandle(SQL_HANDLE_DBC, connection);
    // Optional for a driver: one without it waits as long as it waits.
    SQLSetConnectAttr(connection, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(kLoginTimeoutSeconds), 0);
#ifdef _WIN32
    std::u16string wide = Utf16FromUtf8(m_connectionString);
    const SQLRETURN rc = SQLDriverConnectW(
        connection, nullptr, reinterpret_cast<SQLWCHAR*>(wide.data()),
        static_cast<SQLSMALLINT>(wide.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
#else
    std::string text = m_connectionString;
    const SQLRETURN rc = SQLDriverConnect(
        connection, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
        static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
#endif
    if (!SQL_SUCCEEDED(rc)) {
        const OdbcDiagnostics diagnostics = ReadOdbcDiagnostics(m_connection);
        m_connection.Reset();
        throw OdbcError(prefix + ": the ODBC data source could not be reached: " + diagnostics.text,
                        diagnostics.firstSqlState);
    }
    m_connected = true;
    m_lost = false;
    ++m_generation;
}

void OdbcConnection::Check(SQLRETURN rc, const OdbcHandle& on, std::string_view what) {
    if (SQL_SUCCEEDED(rc)) return;
    OdbcDiagnostics diagnostics = ReadOdbcDiagnostics(on);
    if (on.Get() != m_connection.Get() && diagnostics.firstSqlState.empty()) {
        diagnostics = ReadOdbcDiagnostics(m_connection);
    }
    if (IsConnectionFailure(diagnostics.firstSqlState)) m_lost = true;
    // Whatever the SQLSTATE, a driver may know that the connection has gone.
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (!m_lost && m_connection &&
        SQL_SUCCEEDED(
            SQLGetConnectAttr(m_connection.Get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
        dead == SQL_CD_TRUE) {
        m_lost = true;
    }
    OdbcError error(std::string(what) + ": " + diagnostics.text, diagnostics.firstSqlState);
    // A statement cut off with the connection may pass whatever the driver said of it.
    if (m_lost) error = OdbcError(error.what(), diagnostics.firstSqlState, StoreFailure::Passing);
    throw error;
}

OdbcHandle OdbcConnection::NewStatement(std::string_view what) {
    SQLHANDLE statement = SQL_NULL_HANDLE;
    Check(SQLAllocHandle(SQL_HANDLE_STMT, m_connection.Get(), &statement), m_connection, what);
    return OdbcHandle(SQL_HANDLE_STMT, statement);
}

std::string OdbcConnection::InfoText(SQLUSMALLINT info, std::string_view what) {
    std::vector<SQLCHAR> value(256);
    SQLSMALLINT length = 0;
    Check(SQLGetInfo(m_connection.Get(), info, value.data(), static_cast<SQLSMALLINT>(value.size()),
                     &length),
          m_connection, what);
    return std::string(reinterpret_cast<const char*>(value.data()));
}

void OdbcConnection::SetAutocommit(bool on, std::string_view what) {
    Check(SQLSetConnectAttr(m_connection.Get(), SQL_ATTR_AUTOCOMMIT,
                            reinterpret_cast<SQLPOINTER>(
                                static_cast<SQLULEN>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)),
                            0),
          m_connection, what);
}

void OdbcConnection::EndTransaction(bool commit, std::string_view what) {
    Check(SQLEndTran(SQL_HANDLE_DBC, m_connection.Get(), commit ? SQL_COMMIT : SQL_ROLLBACK),
          m_connection, what);
}

void OdbcConnection::ReconnectIfLost(std::string_view what) {
    if (!m_lost) return;
    if (m_connected) {
        SQLDisconnect(m_connection.Get());
        m_connected = false;
    }
    m_connection.Reset();
    Connect(what);
}

void OdbcConnection::Close(std::string_view what) {
    if (!m_connected) return;
    m_connected = false;
    const SQLRETURN rc = SQLDisconnect(m_connection.Get());
    if (!SQL_SUCCEEDED(rc) && !m_lost) Check(rc, m_connection, what);
}

}  // namespace ares
