#include "OdbcTestDatabases.h"

#include <fstream>

#include "OdbcTestSetup.h"
#include "support/TempDriveMap.h"

namespace ares::testing {
namespace {

std::string WriteConnectionFile(const TempDriveMap& map, const std::string& name,
                                const std::string& connectionString) {
    UseTestOdbcSetup();
    std::ofstream(map.C() / (name + ".odbc")) << connectionString << '\n';
    return "c:\\" + name + ".odbc";
}

}  // namespace

OdbcSqliteTestDatabase::OdbcSqliteTestDatabase(const TempDriveMap& map, const std::string& name)
    : SqliteTestDatabase(map, name),
      m_connectionFile(WriteConnectionFile(map, name, SqliteOdbcConnectionString(HostPath()))) {}

OdbcPostgresTestDatabase::OdbcPostgresTestDatabase(const TempDriveMap& map, const std::string& name)
    : PostgresTestDatabase(map, name),
      m_connectionFile(WriteConnectionFile(
          map, name, PostgresOdbcConnectionString(Schema().ConnectionString()))) {}

}  // namespace ares::testing
