#pragma once

#include <string>
#include <string_view>

namespace ares {

// Texts as a results database holds them: characters, in UTF-8, so that any reader (the meet
// software through its driver, a script) can read every row.

// A field cut from a console message: bytes of the console's code page, Windows-1252.
std::string ConsoleFieldText(std::string_view bytes);

// The meet code: the program's UTF-8 text; bytes that are not UTF-8 (typed where another
// code page was in use) are read as Windows-1252 like the console's.
std::string MeetCodeText(std::string_view text);

// True when every byte is below 128: such a text is stored as it is.
bool IsAscii(std::string_view text);

}  // namespace ares
