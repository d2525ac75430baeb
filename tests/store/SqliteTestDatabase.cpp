#include "SqliteTestDatabase.h"

#include "store/ResultsSchema.h"
#include "support/TempDriveMap.h"

namespace ares::testing {

SqliteTestDatabase::SqliteTestDatabase(const TempDriveMap& map, const std::string& name)
    : m_windowsPath("c:\\" + name + ".db"), m_host(map.C() / (name + ".db")) {
    CreateResultsDatabase(m_host);
}

void SqliteTestDatabase::SetHeatQuery(const std::string& sql) const {
    Connect().SetQuerySql(std::string(kHeatQueryName), sql);
}

void SqliteTestDatabase::ReplaceTimeRecord(const std::string& columns) const {
    Exec("DROP TABLE Time_Record; CREATE TABLE Time_Record (" + columns + ")");
}

}  // namespace ares::testing
