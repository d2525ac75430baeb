#pragma once

#include <libpq-fe.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/PgHandles.h"
#include "store/PgParameters.h"
#include "store/StoreError.h"

namespace ares {

// A statement the server refused, with the server's five-character SQLSTATE code (empty when
// the failure never reached the server).
class PgStatementError : public StoreError {
public:
    PgStatementError(const std::string& text, std::string sqlState, StoreFailure failure)
        : StoreError(text, failure), m_sqlState(std::move(sqlState)) {}
    const std::string& SqlState() const { return m_sqlState; }

private:
    std::string m_sqlState;
};

// Whether a failure with this SQLSTATE may pass (empty: the statement never had the server's
// answer): the connection lost, the server shutting down or starting, out of resources or
// disk, a lock not granted in time, a conflict with another transaction, a standby that
// takes no writes.
StoreFailure PgFailure(std::string_view sqlState);

// How long a statement waits for a lock another program holds (the meet software in a long
// write) before it fails. A lock held longer is a fault the operator must hear about rather
// than a frozen capture window; the serial line buffers a few seconds of traffic meanwhile.
inline constexpr int kLockTimeoutMs = 5000;

// One connection to a PostgreSQL server, finished when the object goes. Every failure is
// thrown as StoreError whose text says what was being done and carries the server's own
// message (or libpq's, when the server could not be reached).
//
// Each statement runs on its own in autocommit: a row written by one call is committed when
// the call returns. A dropped connection is made again only where no statement can have
// been lost: before an operation starts, when the server is found to have closed the idle
// connection (a restart, an administrator ending it). A statement whose answer never came
// is never sent again, since the server may have carried it out.
class PostgresConnection {
public:
    // Connects with a checked connection string. The program adds what it relies on around
    // it: a connect timeout and TCP keep-alives that the file may change, and UTF-8 as the
    // client encoding, which it may not. "what" begins the error text.
    PostgresConnection(const std::string& connectionString, std::string_view what);
    ~PostgresConnection() = default;
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    PGconn* Handle() const { return m_connection.get(); }

    // Runs SQL without parameters (one statement, or several for a schema); the result of
    // the last statement is returned.
    PgResult Execute(const std::string& sql, std::string_view what);
    PgResult Execute(const std::string& sql, PgParameters& parameters, std::string_view what);

    // A statement prepared under a name now and again after every new connection, for the
    // statements an engine runs again and again.
    void KeepPrepared(const std::string& name, const std::string& sql,
                      const std::vector<Oid>& types, std::string_view what);
    PgResult ExecutePrepared(const std::string& name, PgParameters& parameters,
                             std::string_view what);

    // Called before each operation. When the server has closed the connection while it was
    // idle, connects once more and prepares the kept statements again; throws StoreError
    // with the server's last word and the reason the new connection failed.
    void ReconnectIfDroppedWhileIdle(std::string_view what);

    // Ends a transaction left open by a failure, where the connection still stands.
    void RollBackQuietly();

    // How long a statement waits for a lock, now and on every connection made again.
    void SetLockTimeout(int milliseconds, std::string_view what);

    // Finishes the connection now; afterwards the object holds none.
    void Close();

private:
    struct Prepared {
        std::string name;
        std::string sql;
        std::vector<Oid> types;
    };

    static void ReceiveNotice(void* self, const PGresult* notice);
    void SetUpSession(std::string_view what);
    void Prepare(const Prepared& statement, std::string_view what);
    // Throws unless the result is a success; the text carries the server's reason.
    PgResult Checked(PGresult* result, std::string_view what);
    // libpq's message for the connection, with the server's farewell when it sent one.
    std::string ConnectionReason() const;

    PgConnectionHandle m_connection;
    std::vector<Prepared> m_prepared;
    // The last FATAL message the server sent outside a statement, which is its reason for
    // closing the connection.
    std::string m_serverFarewell;
    // Why the connection went, until it is made again.
    std::string m_lostReason;
    int m_lockTimeoutMs = kLockTimeoutMs;
};

}  // namespace ares
