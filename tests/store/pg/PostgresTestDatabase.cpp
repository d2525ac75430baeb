#include "PostgresTestDatabase.h"

#include "store/PostgresSchema.h"
#include "store/ResultsSchema.h"
#include "support/TempDriveMap.h"

namespace ares::testing {
namespace {

// The connection string of the scratch schema, once the results tables are made in it.
const std::string& WithResultsTables(const std::filesystem::path& connectionFile,
                                     const PgScratchSchema& schema) {
    CreatePostgresResultsDatabase(connectionFile, schema.ConnectionString());
    return schema.ConnectionString();
}

}  // namespace

std::optional<std::string> PostgresTestDatabase::Unavailable() {
    if (!TestServer()) return "ARES_TEST_PG is not set";
    return std::nullopt;
}

std::string PostgresTestDatabase::CatalogueName(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

PostgresTestDatabase::PostgresTestDatabase(const TempDriveMap& map, const std::string& name)
    : m_windowsPath("c:\\" + name + ".pg"),
      m_host(map.C() / (name + ".pg")),
      m_client(WithResultsTables(m_host, m_schema)) {}

void PostgresTestDatabase::SetHeatQuery(const std::string& sql) {
    m_client.SetQuerySql(std::string(kHeatQueryName), sql);
}

void PostgresTestDatabase::ReplaceTimeRecord(const std::string& columns) {
    m_client.Exec("DROP TABLE Time_Record; CREATE TABLE Time_Record (" + columns + ")");
}

}  // namespace ares::testing
