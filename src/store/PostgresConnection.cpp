#include "store/PostgresConnection.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/PendingInput.h"

namespace ares {
namespace {

// libpq's and the server's messages span lines (a hint, the place in the SQL); the operator
// reads them in one message box line.
std::string OneLine(std::string_view text) {
    std::string line;
    bool blank = false;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            blank = true;
            continue;
        }
        if (blank && !line.empty()) line += ' ';
        blank = false;
        line += c;
    }
    return line;
}

// The connection's messages in one line, without the excerpt of the SQL that points at
// where the statement was ("LINE 1: INSERT ..." and the line with the caret under it).
std::string ConnectionMessage(PGconn* connection) {
    std::string text;
    const std::string_view all = PQerrorMessage(connection);
    size_t at = 0;
    bool skipCaret = false;
    while (at < all.size()) {
        const size_t end = std::min(all.find('\n', at), all.size());
        const std::string_view line = all.substr(at, end - at);
        at = end + 1;
        const bool caret = line.find_first_not_of(" ^") == std::string_view::npos;
        if (line.starts_with("LINE ") || (skipCaret && caret)) {
            skipCaret = true;
            continue;
        }
        skipCaret = false;
        text.append(line).append(" ");
    }
    return OneLine(text);
}

// The server's reason for a failed statement: its primary message and its detail. For a
// lost connection, the connection's messages: the server's farewell (a FATAL message) if it
// sent one, then libpq's account of the loss.
std::string ReasonOf(const PGresult* result, PGconn* connection) {
    const char* primary =
        result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (primary == nullptr) {
        std::string text = ConnectionMessage(connection);
        if (text.empty() && result != nullptr) text = OneLine(PQresultErrorMessage(result));
        return text.empty() ? std::string("no reason given") : text;
    }
    std::string text = primary;
    if (const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL)) {
        text.append(" (").append(OneLine(detail)).append(")");
    }
    return text;
}

}  // namespace

StoreFailure PgFailure(std::string_view sqlState) {
    const std::string_view sqlClass = sqlState.substr(0, 2);
    const bool passing = sqlState.empty() || sqlClass == "08" || sqlClass == "40" ||
                         sqlClass == "53" || sqlClass == "57" || sqlClass == "58" ||
                         sqlState == "55P03" || sqlState == "55006" || sqlState == "25006";
    return passing ? StoreFailure::Passing : StoreFailure::Lasting;
}

PostgresConnection::PostgresConnection(const std::string& connectionString, std::string_view what) {
    // Settings before the expanded connection string may be changed by it; the encoding
    // after it may not: every text the store sends is UTF-8.
    const char* const keywords[] = {"connect_timeout",           "keepalives",
                                    "keepalives_idle",           "keepalives_interval",
                                    "keepalives_count",          "tcp_user_timeout",
                                    "fallback_application_name", "dbname",
                                    "client_encoding",           nullptr};
    // A dropped network is noticed within about half a minute rather than the quarter of an
    // hour TCP waits by itself.
    const char* const values[] = {"10",   "1",     "30",           "10",
                                  "3",    "30000", "ares-capture", connectionString.c_str(),
                                  "UTF8", nullptr};
    m_connection.reset(PQconnectdbParams(keywords, values, 1));
    if (!m_connection) throw StoreError(std::string(what) + ": out of memory");
    if (PQstatus(Handle()) != CONNECTION_OK) {
        throw StoreError(std::string(what) + ": " + ConnectionMessage(Handle()));
    }
    PQsetNoticeReceiver(Handle(), &PostgresConnection::ReceiveNotice, this);
    SetUpSession(what);
}

void PostgresConnection::ReceiveNotice(void* self, const PGresult* notice) {
    // Warnings and notices are of no use to the operator; a FATAL message outside a statement
    // is the server saying why it closes the connection.
    const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (severity == nullptr ||
        (std::strcmp(severity, "FATAL") != 0 && std::strcmp(severity, "PANIC") != 0)) {
        return;
    }
    const char* primary = PQresultErrorField(notice, PG_DIAG_MESSAGE_PRIMARY);
    static_cast<PostgresConnection*>(self)->m_serverFarewell =
        primary != nullptr ? primary : OneLine(PQresultErrorMessage(notice));
}

void PostgresConnection::SetUpSession(std::string_view what) {
    Execute("SET lock_timeout = " + std::to_string(m_lockTimeoutMs), what);
}

void PostgresConnection::SetLockTimeout(int milliseconds, std::string_view what) {
    m_lockTimeoutMs = milliseconds;
    if (m_connection && PQstatus(Handle()) == CONNECTION_OK) SetUpSession(what);
}

void PostgresConnection::RollBackQuietly() {
    if (m_connection && PQstatus(Handle()) == CONNECTION_OK &&
        PQtransactionStatus(Handle()) != PQTRANS_IDLE) {
        PQclear(PQexec(Handle(), "ROLLBACK"));
    }
}

PgResult PostgresConnection::Checked(PGresult* raw, std::string_view what) {
    PgResult result(raw);
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
    const std::string reason = ReasonOf(result.get(), Handle());
    std::string text = std::string(what) + ": " + reason;
    if (PQstatus(Handle()) != CONNECTION_OK) {
        text += "; the connection to the server was lost during the statement";
        if (m_lostReason.empty()) m_lostReason = reason;
    }
    const char* sqlState = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
    const std::string state = sqlState != nullptr ? sqlState : "";
    // A statement cut off with the connection may pass whatever the server said last.
    const StoreFailure failure =
        PQstatus(Handle()) != CONNECTION_OK ? StoreFailure::Passing : PgFailure(state);
    throw PgStatementError(text, state, failure);
}

PgResult PostgresConnection::Execute(const std::string& sql, std::string_view what) {
    return Checked(PQexec(Handle(), sql.c_str()), what);
}

PgResult PostgresConnection::Execute(const std::string& sql, PgParameters& parameters,
                                     std::string_view what) {
    return Checked(PQexecParams(Handle(), sql.c_str(), parameters.Count(), parameters.Types(),
                                parameters.Values(), parameters.Lengths(), parameters.Formats(), 0),
                   what);
}

void PostgresConnection::Prepare(const Prepared& statement, std::string_view what) {
    Checked(PQprepare(Handle(), statement.name.c_str(), statement.sql.c_str(),
                      static_cast<int>(statement.types.size()), statement.types.data()),
            what);
}

void PostgresConnection::KeepPrepared(const std::string& name, const std::string& sql,
                                      const std::vector<Oid>& types, std::string_view what) {
    Prepared statement{name, sql, types};
    Prepare(statement, what);
    m_prepared.push_back(std::move(statement));
}

PgResult PostgresConnection::ExecutePrepared(const std::string& name, PgParameters& parameters,
                                             std::string_view what) {
    return Checked(PQexecPrepared(Handle(), name.c_str(), parameters.Count(), parameters.Values(),
                                  parameters.Lengths(), parameters.Formats(), 0),
                   what);
}

std::string PostgresConnection::ConnectionReason() const {
    if (!m_serverFarewell.empty()) return m_serverFarewell;
    const std::string text = ConnectionMessage(Handle());
    return text.empty() ? std::string("the server closed it") : text;
}

void PostgresConnection::ReconnectIfDroppedWhileIdle(std::string_view what) {
    if (!m_connection) throw StoreError(std::string(what) + ": the connection is closed");
    PGconn* connection = Handle();
    if (PQstatus(connection) == CONNECTION_OK) {
        // Nothing is due from an idle server: anything to read is its farewell or the end
        // of the connection. Reading it marks the connection bad when it has gone.
        if (HasPendingInput(PQsocket(connection))) {
            PQconsumeInput(connection);
            while (PGnotify* notification = PQnotifies(connection)) PQfreemem(notification);
        }
    }
    // The farewell alone is enough: the server closes the connection right after it.
    if (PQstatus(connection) == CONNECTION_OK && m_serverFarewell.empty()) return;
    // Kept across failed attempts, so that every report names why the connection went.
    if (m_lostReason.empty()) m_lostReason = ConnectionReason();
    m_serverFarewell.clear();
    PQreset(connection);
    if (PQstatus(connection) != CONNECTION_OK) {
        throw StoreError(std::string(what) + ": the connection to the server was lost (" +
                             m_lostReason +
                             ") and could not be made again: " + ConnectionMessage(connection),
                         StoreFailure::Passing);
    }
    m_lostReason.clear();
    SetUpSession(what);
    for (const Prepared& statement : m_prepared) Prepare(statement, what);
}

void PostgresConnection::Close() {
    m_connection.reset();
}

}  // namespace ares
