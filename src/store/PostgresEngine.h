#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "store/ResultsEngine.h"

namespace ares {

// Connects to the PostgreSQL server a connection file names (its checked connection string)
// and checks that the database is usable for capture: Time_Record with its ten columns of
// fitting types and an integer key the server fills in, the rights to add and delete rows,
// and the stored query "Times for 1 event" present, a SELECT that returns the key, with its
// three parameters. Throws StoreError naming shownPath and what is wrong.
//
// Names are written unquoted, as the meet software and the stored query write them, so the
// server finds Time_Record as it finds any unquoted name: in lower case, on the search path.
std::unique_ptr<ResultsEngine> OpenPostgresResultsEngine(const std::string& connectionString,
                                                         std::string_view shownPath);

}  // namespace ares
