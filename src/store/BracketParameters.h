#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ares {

// How the engine numbers the parameters of a prepared statement.
enum class ParameterStyle {
    Sqlite,    // ?1, ?2, ...
    Postgres,  // $1, $2, ...
    Odbc,      // ?, ?, ... each marker set by its position, a name written twice set twice
};

// A stored query's SQL as the meet software writes it, with its parameters in square
// brackets ("... WHERE Event_number = [Event number]"), turned into SQL that the engine can
// prepare: each distinct name becomes a numbered parameter (?1 or $1, ...) in the order the
// names first appear. Square brackets always mean a parameter in stored queries; names of
// tables and columns that need quoting are written in double quotes.
struct BracketParameterSql {
    std::string sql;
    // names[i] is parameter number i+1, as first written.
    std::vector<std::string> names;
    // In the ODBC style, each marker in turn: its parameter's number (1, 2, ...) and where its
    // '?' stands in `sql`.
    struct Marker {
        int parameter;
        size_t offset;
    };
    std::vector<Marker> markers;

    // The 1-based parameter index of a name, compared without regard to ASCII case as the
    // meet software does; nothing when the query does not declare it.
    std::optional<int> IndexOf(std::string_view name) const;
};

// Quoted texts ('...'), quoted names ("...", and `...` for SQLite) and comments are copied
// unchanged, so a bracket inside them is not a parameter. For PostgreSQL the texts also
// include escape strings (E'...', where a backslash escapes the quote) and dollar-quoted
// strings ($$...$$, $tag$...$tag$), and block comments nest as the server reads them.
// Throws StoreError for what cannot be read safely: an unterminated quote, bracket or
// comment, an empty name, a bracket inside a name, a closing bracket without its opening
// one, and for PostgreSQL a $n parameter written into the SQL (it would never be set, or
// would silently alias a bracket parameter), and for ODBC a '?' marker written into the SQL
// (it would never be set).
BracketParameterSql TranslateBracketParameters(std::string_view sql,
                                               ParameterStyle style = ParameterStyle::Sqlite);

}  // namespace ares
