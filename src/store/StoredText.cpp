#include "store/StoredText.h"

#include "util/CodePage1252.h"

namespace ares {

std::string ConsoleFieldText(std::string_view bytes) {
    return Cp1252ToUtf8(bytes);
}

std::string MeetCodeText(std::string_view text) {
    return IsValidUtf8(text) ? std::string(text) : Cp1252ToUtf8(text);
}

bool IsAscii(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

}  // namespace ares
