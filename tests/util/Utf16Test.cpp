#include <gtest/gtest.h>

#include <string>

#include "util/Utf16.h"

namespace ares {
namespace {

using namespace std::string_literals;

TEST(Utf16, CarriesEveryCharacterBothWaysIncludingThoseBeyondTheBasicPlane) {
    for (const std::string& text : {
             ""s,
             "Lane_time      58.12 "s,
             "Z\xc3\xbcrich \xe2\x82\xac"s,  // Zürich €
             "\xf0\x9f\x8f\x8a lane 4"s,     // 🏊, a surrogate pair
             "NUL\0inside"s,
         }) {
        EXPECT_EQ(Utf8FromUtf16(Utf16FromUtf8(text)), text);
    }
    EXPECT_EQ(Utf16FromUtf8("\xf0\x9f\x8f\x8a"), (std::u16string{0xD83C, 0xDFCA}));
}

TEST(Utf16, BytesThatAreNotUtf8AndLoneSurrogatesBecomeTheReplacementCharacter) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    for (const Case& c : {
             Case{"a\xff"s
                  "b",
                  u"a\uFFFDb"},
             Case{"\xc0\x80"s, u"\uFFFD\uFFFD"},                      // overlong NUL
             Case{"\xe2\x82"s, u"\uFFFD\uFFFD"},                      // cut short
             Case{"\xed\xa0\x80"s, u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
             Case{"\xf4\x90\x80\x80"s, u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
         }) {
        EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16) << c.utf8;
    }
    EXPECT_EQ(Utf8FromUtf16(std::u16string{u'x', char16_t(0xD800), u'y'}), "x\xef\xbf\xbdy");
    EXPECT_EQ(Utf8FromUtf16(std::u16string{char16_t(0xDC00)}), "\xef\xbf\xbd");
}

}  // namespace
}  // namespace ares
