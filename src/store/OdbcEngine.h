#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "store/ResultsEngine.h"

namespace ares {

// Connects to the ODBC data source a connection string names and checks, as far as the
// driver's catalogue tells, that the database is usable for capture: Time_Record with its ten
// columns of fitting types and an integer key the database fills in, and the stored query
// "Times for 1 event" with its three parameters, either as a row of Stored_Query (as in a
// database made by init-db) or as a procedure the driver lists (a saved parameter query of an
// Access file, a function of a PostgreSQL server). Throws StoreError naming shownPath and
// what is wrong, the driver's diagnostics included.
//
// Texts reach the driver as UTF-16; each row is added by one prepared INSERT in autocommit.
// When a statement fails because the connection failed, the statement is reported and never
// sent again; the next operation connects anew.
std::unique_ptr<ResultsEngine> OpenOdbcResultsEngine(const std::string& connectionString,
                                                     std::string_view shownPath);

}  // namespace ares
