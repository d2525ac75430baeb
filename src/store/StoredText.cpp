#include "store/StoredText.h"

#include "util/CodePage1252.h"

namespace ares {
namespace {

std::string WithNulReplaced(std::string text) {
    for (size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at)) {
        text.replace(at, 1, kStoredNul);
        at += kStoredNul.size();
    }
    return text;
}

}  // namespace

std::string ConsoleFieldText(std::string_view bytes) {
    return WithNulReplaced(Cp1252ToUtf8(bytes));
}

std::string MeetCodeText(std::string_view text) {
    return WithNulReplaced(IsValidUtf8(text) ? std::string(text) : Cp1252ToUtf8(text));
}

bool StoredAsItIs(std::string_view text) {
    for (unsigned char c : text) {
        if (c == 0 || c >= 0x80) return false;
    }
    return true;
}

}  // namespace ares
