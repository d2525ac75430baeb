#pragma once

#include <filesystem>
#include <string_view>

namespace ares {

// Creates the results tables on the ODBC data source a connection string names: Time_Record,
// its index and Stored_Query with "Times for 1 event", in the SQL of that database (SQLite or
// PostgreSQL; the meet software's Access file has its own), all in one transaction, so that
// nothing is created when a step fails. Refused when Time_Record or Stored_Query is already
// there: existing tables are never changed. Then writes the connection string to a new
// connection file; an existing file is never overwritten and the data source is not touched
// when one is there; a connection string holding a password is refused. The file is removed
// again when the tables cannot be created. Throws StoreError.
void CreateOdbcResultsDatabase(const std::filesystem::path& connectionFile,
                               std::string_view connectionString);

}  // namespace ares
