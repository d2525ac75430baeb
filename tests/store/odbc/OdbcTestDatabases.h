#pragma once

#include <optional>
#include <string>

#include "../SqliteTestDatabase.h"
#include "../pg/PostgresTestDatabase.h"

namespace ares::testing {

// The results databases of the other engines' tests, reached through ODBC: the same tables,
// and beside them a connection file c:\<name>.odbc naming them by an ODBC connection string,
// which is the path the store is given.

class OdbcSqliteTestDatabase : public SqliteTestDatabase {
public:
    static std::optional<std::string> Unavailable() { return std::nullopt; }
    OdbcSqliteTestDatabase(const TempDriveMap& map, const std::string& name);
    const std::string& WindowsPath() const { return m_connectionFile; }

private:
    std::string m_connectionFile;
};

class OdbcPostgresTestDatabase : public PostgresTestDatabase {
public:
    using PostgresTestDatabase::Unavailable;
    OdbcPostgresTestDatabase(const TempDriveMap& map, const std::string& name);
    const std::string& WindowsPath() const { return m_connectionFile; }

private:
    std::string m_connectionFile;
};

}  // namespace ares::testing
