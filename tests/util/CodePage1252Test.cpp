#include <gtest/gtest.h>

#include <string>

#include "util/CodePage1252.h"

namespace ares {
namespace {

using namespace std::string_literals;

TEST(CodePage1252, RoundTripsEveryByte) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string utf8 = Cp1252ToUtf8(all);
    EXPECT_EQ(Utf8To1252(utf8), all);
}

TEST(CodePage1252, MapsTheWesternCharactersAndRefusesOthers) {
    EXPECT_EQ(Utf8To1252("Z\xc3\xbcrich \xe2\x82\xac"), "Z\xfcrich \x80"s);  // Zürich €
    EXPECT_EQ(Cp1252ToUtf8("\x93q\x94"s), "\xe2\x80\x9cq\xe2\x80\x9d");      // “q”
    EXPECT_EQ(Utf8To1252("\xd0\x9c\xd0\xb8\xd1\x80"), std::nullopt);         // Cyrillic
    EXPECT_EQ(Utf8To1252("\xe6\xb0\xb4"), std::nullopt);                     // CJK
    EXPECT_EQ(Utf8To1252("\xc2\x85"), std::nullopt);                         // C1 control
    EXPECT_EQ(Utf8To1252("\xff"s), std::nullopt);                            // not UTF-8
    EXPECT_EQ(Utf8To1252("\xc0\x80"s), std::nullopt);                        // overlong NUL
    EXPECT_EQ(Utf8To1252("\xe2\x82"s), std::nullopt);                        // cut short
}

}  // namespace
}  // namespace ares
