#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PgTestServer.h"
#include "store/TimeRow.h"

namespace ares::testing {

class TempDriveMap;

// A PostgreSQL results database as the tests of both engines use it: the tables init-db
// --server makes, in a scratch schema of their own on the test server, with their connection
// file on drive c:; and a connection of its own, as the meet software has, for changing the
// database and reading back what the store wrote. The schema is dropped when the object goes,
// so a store opened on it must be closed first.
class PostgresTestDatabase {
public:
    // Time_Record made again by ReplaceTimeRecord: init-db's columns, named as init-db names
    // them; the number and key columns in this engine's types.
    static constexpr const char* kTimeRecordColumns =
        "ID serial PRIMARY KEY, Meet_code TEXT, message_type TEXT, Kind_of_time TEXT, "
        "time_type TEXT, Event_number float8, Heat_number float8, Lane_number float8, "
        "current_lap float8, Lane_time TEXT, Position TEXT";
    // How the meet software begins a long read that sees one snapshot all through.
    static constexpr const char* kBeginSnapshotRead = "BEGIN ISOLATION LEVEL REPEATABLE READ";
    using Connection = PgClient;

    // Why the engine cannot be tested here (no test server); nothing when it can.
    static std::optional<std::string> Unavailable();
    // A name written unquoted in SQL, as the server's catalogue keeps it: in lower case.
    static std::string CatalogueName(std::string_view name);

    // Makes the connection file c:\<name>.pg and the tables it names.
    PostgresTestDatabase(const TempDriveMap& map, const std::string& name);

    const std::string& WindowsPath() const { return m_windowsPath; }
    const std::filesystem::path& HostPath() const { return m_host; }
    const PgScratchSchema& Schema() const { return m_schema; }

    // A new connection of its own.
    PgClient Connect() const { return PgClient(m_schema.ConnectionString()); }
    void Exec(const std::string& sql) { m_client.Exec(sql); }
    long long Count(const std::string& sql) { return m_client.Count(sql); }
    // Every row of Time_Record in key order.
    std::vector<TimeRow> Rows() { return m_client.TimeRows(); }
    // Sets the text of "Times for 1 event".
    void SetHeatQuery(const std::string& sql);
    // Drops Time_Record and creates it again, empty, with these column definitions.
    void ReplaceTimeRecord(const std::string& columns);

private:
    std::string m_windowsPath;
    std::filesystem::path m_host;
    PgScratchSchema m_schema;
    // Declared after the schema, so that it goes before the schema is dropped.
    PgClient m_client;
};

}  // namespace ares::testing
