#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ares {

// A stored query's SQL as the meet software writes it, with its parameters in square
// brackets ("... WHERE Event_number = [Event number]"), turned into SQL that SQLite can
// prepare: each distinct name becomes a numbered parameter ?1, ?2, ... in the order the
// names first appear. Square brackets always mean a parameter in stored queries; names of
// tables and columns that need quoting are written in double quotes.
struct BracketParameterSql {
    std::string sql;
    // names[i] is parameter ?(i+1), as first written.
    std::vector<std::string> names;

    // The 1-based parameter index of a name, compared without regard to ASCII case as the
    // meet software does; nothing when the query does not declare it.
    std::optional<int> IndexOf(std::string_view name) const;
};

// Quoted texts ('...'), quoted names ("...", `...`) and comments are copied unchanged, so a
// bracket inside them is not a parameter. Throws StoreError for what cannot be read safely:
// an unterminated quote, bracket or comment, an empty name, a bracket inside a name, a
// closing bracket without its opening one.
BracketParameterSql TranslateBracketParameters(std::string_view sql);

}  // namespace ares
