#pragma once

#include <string>
#include <string_view>

namespace ares {

// Texts as a results database holds them: characters, in UTF-8, so that any reader (the meet
// software through its driver, a script) can read every row.
//
// One byte has no place in a text on every engine: NUL. A PostgreSQL text cannot hold it, and
// ODBC drivers take it for the end of the text. So that the same bytes give the same row on
// every engine, and that the replacement shows, NUL is stored everywhere as the character
// U+2400 SYMBOL FOR NULL. Every other byte is kept as its character, control bytes included.
inline constexpr std::string_view kStoredNul = "\u2400";

// A field cut from a console message: bytes of the console's code page, Windows-1252.
std::string ConsoleFieldText(std::string_view bytes);

// The meet code: the program's UTF-8 text; bytes that are not UTF-8 (typed where another
// code page was in use) are read as Windows-1252 like the console's.
std::string MeetCodeText(std::string_view text);

// True when every byte is below 128 and none is NUL: such a text is stored as it is.
bool StoredAsItIs(std::string_view text);

}  // namespace ares
