#pragma once

#include <cctype>
#include <cstdlib>
#include <string>

// The console's fields as the capture reads and stores them, written out apart from the
// program's own code, for tests and fuzzers that must not take the code under test as their
// oracle.
namespace ares::testing {

// A field's numeric value: blanks (space, tab, line feed) dropped wherever they stand, then
// the longest leading decimal number (sign, digits, point and digits, exponent); 0 when there
// is none.
inline double NumericValueOf(const std::string& field) {
    std::string text;
    for (char c : field) {
        if (c != ' ' && c != '\t' && c != '\n') text += c;
    }
    size_t end = 0;
    if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
    const size_t digitsFrom = end;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    size_t mantissaDigits = end - digitsFrom;
    if (end < text.size() && text[end] == '.') {
        size_t after = end + 1;
        while (after < text.size() && std::isdigit(static_cast<unsigned char>(text[after]))) {
            ++after;
        }
        if (after - end - 1 > 0 || mantissaDigits > 0) {
            mantissaDigits += after - end - 1;
            end = after;
        }
    }
    if (mantissaDigits == 0) return 0;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        size_t after = end + 1;
        if (after < text.size() && (text[after] == '+' || text[after] == '-')) ++after;
        const size_t expFrom = after;
        while (after < text.size() && std::isdigit(static_cast<unsigned char>(text[after]))) {
            ++after;
        }
        if (after > expFrom) end = after;
    }
    // The C locale, in which the tests and the fuzzers run, reads the period as the point.
    return std::strtod(text.substr(0, end).c_str(), nullptr);
}

// A console field as a results database holds it: each byte a Windows-1252 character, in
// UTF-8; NUL, which no engine holds in a text, as U+2400 SYMBOL FOR NULL.
inline std::string StoredTextOf(const std::string& bytes) {
    // The characters of 0x80 to 0x9F; the five the code page leaves undefined stay the C1
    // control of the same number. Every other byte is the Latin-1 character of its number.
    static const char32_t kHigh[32] = {
        0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021, 0x2C6,  0x2030, 0x160,
        0x2039, 0x152,  0x8D,   0x17D,  0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};
    std::string text;
    for (unsigned char b : bytes) {
        const char32_t c = b == 0 ? 0x2400 : (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : b;
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xE0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

}  // namespace ares::testing
