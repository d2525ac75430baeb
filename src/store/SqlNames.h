#pragma once

#include <string>
#include <string_view>

namespace ares {

// Names of tables and columns in the SQL the engines write. Names are quoted, never spliced
// bare: a column name comes from the database's catalogue, and a table could be named
// anything.

// The name in double quotes, a double quote inside it doubled.
std::string QuotedName(std::string_view name);

// The name with ASCII letters in lower case, as PostgreSQL keeps an unquoted name.
std::string LowerCaseName(std::string_view name);

// Whether two names are the same but for the case of ASCII letters, as SQLite and the meet
// software compare names.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace ares
