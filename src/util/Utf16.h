#pragma once

#include <string>
#include <string_view>

namespace ares {

// UTF-16, the wide text of ODBC: drivers take and give characters as UTF-16 code units
// whatever the machine's locale, so texts cross that boundary in it.

// UTF-8 as UTF-16. A byte that does not begin or continue a well-formed sequence becomes
// U+FFFD, as readers of UTF-8 do; nothing is dropped silently.
std::u16string Utf16FromUtf8(std::string_view utf8);

// UTF-16 as UTF-8. A lone surrogate becomes U+FFFD.
std::string Utf8FromUtf16(std::u16string_view utf16);

}  // namespace ares
