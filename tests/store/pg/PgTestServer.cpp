#include "PgTestServer.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace ares::testing {
namespace {

std::string Quoted(const std::string& value) {
    std::string quoted = "'";
    for (const char c : value) {
        if (c == '\'' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

struct Result {
    PGresult* r;
    explicit Result(PGresult* raw) : r(raw) {}
    ~Result() { PQclear(r); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
};

std::string Cell(const PGresult* r, int row, int column) {
    return std::string(PQgetvalue(r, row, column),
                       static_cast<size_t>(PQgetlength(r, row, column)));
}

double Number(const PGresult* r, int row, int column) {
    return std::strtod(PQgetvalue(r, row, column), nullptr);
}

}  // namespace

std::optional<std::string> TestServer() {
    const char* server = std::getenv("ARES_TEST_PG");
    if (server == nullptr || *server == '\0') return std::nullopt;
    return std::string(server);
}

std::optional<int> TestServerLoopbackPort() {
    const std::optional<std::string> server = TestServer();
    if (!server) return std::nullopt;
    PQconninfoOption* options = PQconninfoParse(server->c_str(), nullptr);
    if (options == nullptr) return std::nullopt;
    std::string host;
    std::string port = "5432";
    for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
        if (o->val == nullptr) continue;
        if (std::strcmp(o->keyword, "host") == 0) host = o->val;
        if (std::strcmp(o->keyword, "port") == 0) port = o->val;
    }
    PQconninfoFree(options);
    if (host != "127.0.0.1" && host != "localhost") return std::nullopt;
    return std::stoi(port);
}

std::optional<TestCluster> RestartableTestCluster() {
    const char* script = std::getenv("ARES_TEST_PG_CLUSTER");
    const char* folder = std::getenv("ARES_TEST_PG_DIR");
    if (script == nullptr || folder == nullptr || *script == '\0' || *folder == '\0') {
        return std::nullopt;
    }
    return TestCluster{script, folder};
}

void RunClusterCommand(const TestCluster& cluster, const std::string& verb) {
    const std::string command = Quoted(cluster.script) + " " + verb + " " + Quoted(cluster.folder);
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("the test cluster could not " + verb + ": " + command);
    }
}

std::string WithSetting(const std::string& connectionString, const std::string& keyword,
                        const std::string& value) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(connectionString.c_str(), &error);
    if (options == nullptr) {
        const std::string why = error != nullptr ? error : "out of memory";
        PQfreemem(error);
        throw std::runtime_error("cannot read the connection string: " + why);
    }
    std::string out;
    std::string combined = value;
    for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
        if (o->val == nullptr) continue;
        if (keyword == o->keyword) {
            // Settings given to the server are added to those already there.
            if (keyword == "options") combined = std::string(o->val) + " " + value;
            continue;
        }
        out += std::string(o->keyword) + "=" + Quoted(o->val) + " ";
    }
    PQconninfoFree(options);
    return out + keyword + "=" + Quoted(combined);
}

PgClient::PgClient(const std::string& connectionString)
    : m_connection(PQconnectdb(connectionString.c_str())) {
    if (PQstatus(m_connection) != CONNECTION_OK) {
        const std::string why = PQerrorMessage(m_connection);
        PQfinish(m_connection);
        throw std::runtime_error("cannot connect to the test server: " + why);
    }
    // Notices (a dropped table that was not there) are of no interest here.
    PQsetNoticeProcessor(
        m_connection, [](void*, const char*) {}, nullptr);
}

PgClient::~PgClient() {
    PQfinish(m_connection);
}

void PgClient::Exec(const std::string& sql) {
    const Result result(PQexec(m_connection, sql.c_str()));
    const ExecStatusType status = PQresultStatus(result.r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw std::runtime_error(sql + ": " + PQresultErrorMessage(result.r));
    }
}

long long PgClient::Count(const std::string& sql) {
    return std::stoll(Text(sql));
}

std::string PgClient::Text(const std::string& sql) {
    const Result result(PQexec(m_connection, sql.c_str()));
    if (PQresultStatus(result.r) != PGRES_TUPLES_OK) {
        throw std::runtime_error(sql + ": " + PQresultErrorMessage(result.r));
    }
    if (PQntuples(result.r) < 1) throw std::runtime_error(sql + ": no row");
    return Cell(result.r, 0, 0);
}

void PgClient::SetQuerySql(const std::string& name, const std::string& sql) {
    const char* values[] = {name.c_str(), sql.c_str()};
    const Result result(PQexecParams(
        m_connection,
        "INSERT INTO Stored_Query (Name, Sql) VALUES ($1, $2) ON CONFLICT (Name) DO UPDATE SET "
        "Sql = EXCLUDED.Sql",
        2, nullptr, values, nullptr, nullptr, 0));
    if (PQresultStatus(result.r) != PGRES_COMMAND_OK) {
        throw std::runtime_error(std::string("setting the stored query: ") +
                                 PQresultErrorMessage(result.r));
    }
}

std::vector<TimeRow> PgClient::TimeRows() {
    const Result result(PQexec(
        m_connection,
        "SELECT Meet_code, message_type, Kind_of_time, time_type, Event_number, Heat_number, "
        "Lane_number, current_lap, Lane_time, Position FROM Time_Record ORDER BY ID"));
    if (PQresultStatus(result.r) != PGRES_TUPLES_OK) {
        throw std::runtime_error(std::string("reading Time_Record: ") +
                                 PQresultErrorMessage(result.r));
    }
    std::vector<TimeRow> rows;
    for (int i = 0; i < PQntuples(result.r); ++i) {
        TimeRow row;
        if (!PQgetisnull(result.r, i, 0)) row.meetCode = Cell(result.r, i, 0);
        row.messageType = Cell(result.r, i, 1);
        row.kindOfTime = Cell(result.r, i, 2);
        row.timeType = Cell(result.r, i, 3);
        row.event = Number(result.r, i, 4);
        row.heat = Number(result.r, i, 5);
        row.lane = Number(result.r, i, 6);
        row.lap = Number(result.r, i, 7);
        row.laneTime = Cell(result.r, i, 8);
        row.position = Cell(result.r, i, 9);
        rows.push_back(std::move(row));
    }
    return rows;
}

PgScratchSchema::PgScratchSchema() {
    static std::atomic<int> counter{0};
    m_name = "ares_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    PgClient(*TestServer()).Exec("CREATE SCHEMA " + m_name);
    m_connectionString = WithSetting(*TestServer(), "options", "-csearch_path=" + m_name);
}

PgScratchSchema::~PgScratchSchema() {
    try {
        PgClient(*TestServer()).Exec("DROP SCHEMA " + m_name + " CASCADE");
    } catch (const std::exception&) {
        // A server stopped by a failed test: the throwaway cluster goes with its folder.
    }
}

}  // namespace ares::testing
