#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ares {

// Windows-1252, the single-byte code page of the settings file, so that the file means the
// same on every machine whatever its locale.

// UTF-8 text as Windows-1252 bytes; nothing when the text holds a character the code page
// has no byte for, or is not valid UTF-8.
std::optional<std::string> Utf8To1252(std::string_view utf8);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

// Windows-1252 bytes as UTF-8. The five bytes the code page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) become the control characters of the same number, as Windows does.
std::string Cp1252ToUtf8(std::string_view bytes);

// Windows-1252 bytes as UTF-8 for a report, where every byte must be seen: the control
// characters 0x00-0x1F and DEL become their Unicode control pictures ("␄" for EOT), the five
// undefined bytes the replacement character.
std::string Cp1252ToVisibleUtf8(std::string_view bytes);

}  // namespace ares
