#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <utility>

#include "util/NumericValue.h"

namespace ares {
namespace {

// A case's text spelt out as a test name: letters and digits as they are, every other
// character by its name ("- 1" is minus_blank_1).
std::string Spelt(const std::string& text) {
    static const std::pair<char, const char*> kNames[] = {
        {' ', "blank"}, {'\t', "tab"}, {'\n', "lineFeed"}, {'\r', "cr"},  {'\x04', "eot"},
        {'-', "minus"}, {'+', "plus"}, {'.', "point"},     {',', "comma"}};
    if (text.empty()) return "empty";
    std::string name;
    bool inWord = false;
    for (const char c : text) {
        const bool alphanumeric = std::isalnum(static_cast<unsigned char>(c)) != 0;
        if (!name.empty() && !(alphanumeric && inWord)) name += '_';
        inWord = alphanumeric;
        if (alphanumeric) {
            name += c;
            continue;
        }
        std::string spelt = "byte" + std::to_string(static_cast<unsigned char>(c));
        for (const auto& [character, word] : kNames) {
            if (character == c) spelt = word;
        }
        name += spelt;
    }
    return name;
}

struct ValueCase {
    std::string text;
    double value;
};

class NumericValueCases : public ::testing::TestWithParam<ValueCase> {};

TEST_P(NumericValueCases, ReadsTheLongestLeadingNumber) {
    EXPECT_DOUBLE_EQ(NumericValue(GetParam().text), GetParam().value)
        << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Table, NumericValueCases,
    ::testing::Values(
        // blanks dropped wherever they stand
        ValueCase{" 12", 12}, ValueCase{"1 2", 12}, ValueCase{"  ", 0}, ValueCase{"", 0},
        ValueCase{"\t3\n4", 34}, ValueCase{"- 1 2", -12}, ValueCase{" 3", 3},
        // leading zeros, signs, decimals, exponents
        ValueCase{"012", 12}, ValueCase{"+7", 7}, ValueCase{"-2.5", -2.5}, ValueCase{"2.", 2},
        ValueCase{".5", 0.5}, ValueCase{"1.5e2", 150}, ValueCase{"1E-1", 0.1}, ValueCase{"2e", 2},
        ValueCase{"2e+", 2}, ValueCase{"3.5.1", 3.5},
        // a text that does not start with a number
        ValueCase{"abc", 0}, ValueCase{"a1", 0}, ValueCase{"-", 0}, ValueCase{".", 0},
        ValueCase{"+.", 0}, ValueCase{"12abc", 12}, ValueCase{"\x04", 0}, ValueCase{"inf", 0},
        ValueCase{"nan", 0}, ValueCase{"0x1A", 0}, ValueCase{"1,5", 1}, ValueCase{"1e-999", 0},
        ValueCase{"\r5", 0}),
    [](const auto& info) { return "of_" + Spelt(info.param.text); });

TEST(NumericValue, HugeNumbersAreInfinite) {
    EXPECT_EQ(NumericValue("1e999"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(NumericValue("-1e999"), -std::numeric_limits<double>::infinity());
}

// Puts the C locale back when the test ends, whatever happened.
class CLocaleAtTheEnd {
public:
    CLocaleAtTheEnd() = default;
    ~CLocaleAtTheEnd() { std::setlocale(LC_ALL, "C"); }
    CLocaleAtTheEnd(const CLocaleAtTheEnd&) = delete;
    CLocaleAtTheEnd& operator=(const CLocaleAtTheEnd&) = delete;
};

TEST(NumericValue, DecimalPointIsThePeriodEvenInALocaleThatWritesAComma) {
    const CLocaleAtTheEnd restore;
    const char* chosen = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "nl_NL.UTF-8",
                             "es_ES.UTF-8", "it_IT.UTF-8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr &&
            std::string(std::localeconv()->decimal_point) == ",") {
            chosen = name;
            break;
        }
    }
    ASSERT_NE(chosen, nullptr) << "no locale with a decimal comma is installed, so a reading "
                                  "that follows the locale cannot show here; tools/setup "
                                  "generates de_DE.UTF-8";
    ASSERT_EQ(std::strtod("2,5", nullptr), 2.5) << chosen << ": the C library reads its comma";
    EXPECT_DOUBLE_EQ(NumericValue("2.5"), 2.5) << chosen;
    EXPECT_DOUBLE_EQ(NumericValue("2,5"), 2.0) << chosen;
    EXPECT_DOUBLE_EQ(NumericValue("-1.5e2"), -150) << chosen;
}

struct RoundCase {
    double value;
    double rounded;
};

class RoundHalfEvenCases : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundHalfEvenCases, HalfGoesToTheEvenNeighbour) {
    EXPECT_EQ(RoundHalfEven(GetParam().value), GetParam().rounded) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(Table, RoundHalfEvenCases,
                         ::testing::Values(RoundCase{2.5, 2}, RoundCase{3.5, 4}, RoundCase{0.5, 0},
                                           RoundCase{-0.5, 0}, RoundCase{-1.5, -2},
                                           RoundCase{-2.5, -2}, RoundCase{2.4999, 2},
                                           RoundCase{2.5001, 3}, RoundCase{7, 7},
                                           RoundCase{-3.7, -4}),
                         [](const auto& info) {
                             std::ostringstream value;
                             value << info.param.value;
                             return "of_" + Spelt(value.str());
                         });

TEST(RoundToInt16, RefusesWhatDoesNotFit) {
    EXPECT_EQ(RoundToInt16(32767.4), int16_t{32767});
    EXPECT_EQ(RoundToInt16(-32768.5), int16_t{-32768});
    EXPECT_EQ(RoundToInt16(32767.5), std::nullopt);
    EXPECT_EQ(RoundToInt16(-32769), std::nullopt);
    EXPECT_EQ(RoundToInt16(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(RoundToInt16(std::nan("")), std::nullopt);
}

}  // namespace
}  // namespace ares
