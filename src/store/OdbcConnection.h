#pragma once

#include <string>
#include <string_view>

#include "store/OdbcHandle.h"
#include "store/StoreError.h"

namespace ares {

// A failure reported by the ODBC driver manager or a driver: the text ends with the driver's
// own diagnostics ("08001 [unixODBC]..."), and its first SQLSTATE is kept.
class OdbcError : public StoreError {
public:
    OdbcError(const std::string& text, std::string sqlState)
        : StoreError(text, OdbcFailure(sqlState)), m_sqlState(std::move(sqlState)) {}
    OdbcError(const std::string& text, std::string sqlState, StoreFailure failure)
        : StoreError(text, failure), m_sqlState(std::move(sqlState)) {}

    // Whether a failure with this SQLSTATE may pass: the connection failed or timed out, a
    // conflict with another transaction, the server out of resources or shutting down (the
    // server's own codes, as PostgreSQL's driver passes them on), a lock not granted.
    static StoreFailure OdbcFailure(std::string_view sqlState);
    const std::string& SqlState() const { return m_sqlState; }

private:
    std::string m_sqlState;
};

// The diagnostic records of a handle after a call: "SQLSTATE message" each, joined by "; ".
struct OdbcDiagnostics {
    std::string firstSqlState;
    std::string text;
};
OdbcDiagnostics ReadOdbcDiagnostics(const OdbcHandle& handle);

// One connection to an ODBC data source, in autocommit: every statement is committed when it
// returns. A call that fails because the connection itself failed (SQLSTATE class 08, as the
// driver says after a server went away) marks the connection lost; nothing is ever sent again
// by this class, and the owner connects anew before its next operation (ReconnectIfLost).
class OdbcConnection {
public:
    // Connects; throws OdbcError beginning with "what". A connection string that would make the
    // driver ask for anything is refused by the driver rather than answered by a dialog.
    OdbcConnection(std::string connectionString, std::string what);
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    SQLHDBC Handle() const { return m_connection.Get(); }

    // Throws OdbcError "what: diagnostics" unless rc is a success; `on` is the handle the call
    // was made on.
    void Check(SQLRETURN rc, const OdbcHandle& on, std::string_view what);

    // A new statement handle on this connection.
    OdbcHandle NewStatement(std::string_view what);

    // SQLGetInfo as text (SQL_DBMS_NAME, SQL_IDENTIFIER_QUOTE_CHAR, ...).
    std::string InfoText(SQLUSMALLINT info, std::string_view what);

    // Autocommit off for a transaction of its own, and on again after it.
    void SetAutocommit(bool on, std::string_view what);
    void EndTransaction(bool commit, std::string_view what);

    bool Lost() const { return m_lost; }
    // Counts the connections made, so that statements prepared on an earlier one are known.
    unsigned Generation() const { return m_generation; }
    // Connects again when a failure found the connection lost (the failed statement is not
    // sent again); throws OdbcError when the data source is still out of reach.
    void ReconnectIfLost(std::string_view what);

    // Disconnects, reporting a failure; the destructor disconnects quietly.
    void Close(std::string_view what);

private:
    void Connect(std::string_view what);

    std::string m_connectionString;
    OdbcHandle m_environment;
    OdbcHandle m_connection;
    bool m_connected = false;
    bool m_lost = false;
    unsigned m_generation = 0;
};

}  // namespace ares
