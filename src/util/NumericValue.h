#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ares {

// The numeric value of a field: blanks (space, tab, line feed) are dropped wherever they
// stand, then the longest leading decimal number is read (optional sign, digits, optional
// decimal point with digits, optional exponent); 0 when the text starts with no number.
// The decimal separator is always the period, whatever the locale. A number too large for
// a double gives infinity with its sign.
double NumericValue(std::string_view text);

// The nearest whole number, a half going to the even neighbour.
double RoundHalfEven(double value);

// RoundHalfEven as a 16-bit integer; nothing when the result does not fit -32768..32767
// (or the value is not a number).
std::optional<int16_t> RoundToInt16(double value);

}  // namespace ares
