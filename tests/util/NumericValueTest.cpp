#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "util/NumericValue.h"

namespace ares {
namespace {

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
        ValueCase{"\r5", 0}));

TEST(NumericValue, HugeNumbersAreInfinite) {
    EXPECT_EQ(NumericValue("1e999"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(NumericValue("-1e999"), -std::numeric_limits<double>::infinity());
}

TEST(NumericValue, DecimalPointIsThePeriodWhateverTheLocale) {
    const char* chosen = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE", "fr_FR.UTF-8", "C.UTF-8"}) {
        if ((chosen = std::setlocale(LC_ALL, name)) != nullptr) break;
    }
    EXPECT_DOUBLE_EQ(NumericValue("2.5"), 2.5);
    EXPECT_DOUBLE_EQ(NumericValue("2,5"), 2.0);
    std::setlocale(LC_ALL, "C");
    if (chosen == nullptr) GTEST_SKIP() << "no other locale installed; checked in C only";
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
                                           RoundCase{-3.7, -4}));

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
