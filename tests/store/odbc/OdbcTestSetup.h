#pragma once

#include <filesystem>
#include <string>

namespace ares::testing {

// Points the ODBC driver manager of this process (and of the processes it starts) at the
// build's own odbcinst.ini and odbc.ini: the SQLite and PostgreSQL drivers, and the data
// sources "ares-test-sqlite" (a SQLite file at OdbcTestFolder()/dsn.db) and
// "ares-test-missing-driver". Call before the first ODBC call.
void UseTestOdbcSetup();

// The folder of those files.
std::filesystem::path OdbcTestFolder();

// The connection string that opens a SQLite file through the SQLite driver.
std::string SqliteOdbcConnectionString(const std::filesystem::path& file);

// The psqlODBC connection string for the server and settings of a libpq connection string
// (host, port, database, user, and options such as the search path); the password comes from
// the password file, as for libpq.
std::string PostgresOdbcConnectionString(const std::string& libpqConnectionString);

}  // namespace ares::testing
