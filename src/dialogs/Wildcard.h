#pragma once

#include <string_view>

namespace ares {

// Whether a file name matches a file list pattern, as the Windows file list matches: "*" any
// run of characters, "?" any one character, letters compared without regard to case, several
// patterns separated by ";" (blanks around each ignored). A pattern ending in ".*" also takes
// names without any dot, so "*.*" lists every file. An empty pattern matches nothing.
bool MatchesPattern(std::string_view name, std::string_view pattern);

}  // namespace ares
