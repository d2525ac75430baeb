#include "util/NumericValue.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace ares {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

double NumericValue(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text) {
        if (!IsBlank(c)) compact.push_back(c);
    }

    // Find the longest leading number ourselves, so that from_chars sees only it and no
    // form it would accept beyond ours (hex floats, "inf", "nan").
    size_t end = 0;
    bool negative = false;
    if (end < compact.size() && (compact[end] == '+' || compact[end] == '-')) {
        negative = compact[end] == '-';
        ++end;
    }
    const size_t mantissaStart = end;
    size_t digits = 0;
    while (end < compact.size() && IsDigit(compact[end])) ++end, ++digits;
    if (end < compact.size() && compact[end] == '.') {
        size_t fraction = end + 1;
        size_t fractionDigits = 0;
        while (fraction < compact.size() && IsDigit(compact[fraction]))
            ++fraction, ++fractionDigits;
        if (fractionDigits > 0 || digits > 0) {
            end = fraction;
            digits += fractionDigits;
        }
    }
    if (digits == 0) return 0.0;
    if (end < compact.size() && (compact[end] == 'e' || compact[end] == 'E')) {
        size_t exponent = end + 1;
        if (exponent < compact.size() && (compact[exponent] == '+' || compact[exponent] == '-')) {
            ++exponent;
        }
        size_t exponentDigits = 0;
        while (exponent < compact.size() && IsDigit(compact[exponent]))
            ++exponent, ++exponentDigits;
        if (exponentDigits > 0) end = exponent;
    }

    double value = 0.0;
    const char* first = compact.data() + mantissaStart;
    const char* last = compact.data() + end;
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Beyond a double: a negative exponent made it too small, anything else too large.
        const std::string_view number(first, static_cast<size_t>(last - first));
        const bool tooSmall = number.find("e-") != std::string_view::npos ||
                              number.find("E-") != std::string_view::npos;
        value = tooSmall ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc{} || ptr != last) {
        value = 0.0;  // cannot happen for the text checked above
    }
    return negative ? -value : value;
}

double RoundHalfEven(double value) {
    if (!std::isfinite(value)) return value;
    const double floor = std::floor(value);
    const double fraction = value - floor;
    if (fraction < 0.5) return floor;
    if (fraction > 0.5) return floor + 1.0;
    return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

std::optional<int16_t> RoundToInt16(double value) {
    const double rounded = RoundHalfEven(value);
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) return std::nullopt;
    return static_cast<int16_t>(rounded);
}

}  // namespace ares
