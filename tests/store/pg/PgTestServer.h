#pragma once

#include <libpq-fe.h>

#include <optional>
#include <string>
#include <vector>

#include "store/TimeRow.h"

namespace ares::testing {

// The PostgreSQL server the tests use: tools/pg-test-cluster starts a throwaway one and sets
// ARES_TEST_PG to its connection string (and PGPASSFILE to its password file). Without it
// the tests that need a server are skipped.
std::optional<std::string> TestServer();

// The port of the test server when it is reached over TCP on the loopback address.
std::optional<int> TestServerLoopbackPort();

// The cluster script and folder, for tests that stop and restart the server; set only for a
// throwaway cluster.
struct TestCluster {
    std::string script;
    std::string folder;
};
std::optional<TestCluster> RestartableTestCluster();

// Runs "script VERB folder" (restart, pause, resume); throws std::runtime_error when it fails.
void RunClusterCommand(const TestCluster& cluster, const std::string& verb);

#define ARES_SKIP_WITHOUT_TEST_SERVER()                                                \
    do {                                                                               \
        if (!::ares::testing::TestServer()) GTEST_SKIP() << "ARES_TEST_PG is not set"; \
    } while (false)

// A connection of its own to the test server, as the meet software would have: for setting
// up fixtures and reading back what the store wrote. Failures throw std::runtime_error with
// the server's message.
class PgClient {
public:
    explicit PgClient(const std::string& connectionString);
    ~PgClient();
    PgClient(const PgClient&) = delete;
    PgClient& operator=(const PgClient&) = delete;

    void Exec(const std::string& sql);
    long long Count(const std::string& sql);
    std::string Text(const std::string& sql);
    // Sets the text of a stored query (as a value), adding it when missing.
    void SetQuerySql(const std::string& name, const std::string& sql);
    // Every row of Time_Record in key order.
    std::vector<TimeRow> TimeRows();
    PGconn* Handle() const { return m_connection; }

private:
    PGconn* m_connection = nullptr;
};

// A schema of its own on the test server, dropped with everything in it when the object goes;
// its connection string puts the schema first on the search path, so Time_Record there is
// the one the store finds. Tests thus never see each other's tables.
class PgScratchSchema {
public:
    PgScratchSchema();
    ~PgScratchSchema();
    PgScratchSchema(const PgScratchSchema&) = delete;
    PgScratchSchema& operator=(const PgScratchSchema&) = delete;

    const std::string& Name() const { return m_name; }
    const std::string& ConnectionString() const { return m_connectionString; }

private:
    std::string m_name;
    std::string m_connectionString;
};

// A connection string with one setting added (key=value form, quoted as libpq reads it).
std::string WithSetting(const std::string& connectionString, const std::string& keyword,
                        const std::string& value);

}  // namespace ares::testing
