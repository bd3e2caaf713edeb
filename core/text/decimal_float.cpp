#include "core/text/decimal_float.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

namespace vardel {
namespace {

/// True when a number is beyond the largest double rather than closer to zero than the smallest:
/// the decimal exponent of its first significant digit is positive. Only a number that is not
/// zero can be out of the double range.
bool beyond_largest_double(std::string_view number) {
    const std::size_t point = std::min(number.find_first_of(".eE"), number.size());
    const std::size_t first = number.find_first_of("123456789");
    std::int64_t exponent = 0;  // of the first significant digit, and then of the whole number
    if (first < point)
        exponent = static_cast<std::int64_t>(point - first) - 1;
    else
        exponent = -static_cast<std::int64_t>(first - point);
    if (const std::size_t e = number.find_first_of("eE"); e != std::string_view::npos) {
        std::string_view digits = number.substr(e + 1);
        const bool negative = digits.starts_with('-');
        if (digits.starts_with('-') || digits.starts_with('+')) digits.remove_prefix(1);
        // Far beyond any double, and far within the 64 bits, however many digits follow.
        constexpr std::int64_t CAP = std::int64_t{1} << 40;
        std::int64_t written = 0;
        for (const char c : digits)
            written = std::min(written * 10 + (c - '0'), CAP);
        exponent += negative ? -written : written;
    }
    return exponent > 0;
}

}  // namespace

double nearest_double(std::string_view number) {
    double value = 0;
    const std::from_chars_result read =
        std::from_chars(number.data(), number.data() + number.size(), value);
    if (read.ec != std::errc::result_out_of_range) return value;
    const bool negative = number.starts_with('-');
    if (beyond_largest_double(number))
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    return negative ? -0.0 : 0.0;
}

std::string float_text(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-Infinity" : "Infinity";
    if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";

    // Shortest digits that read back as d, in the form [-]d.ddde[+-]x.
    char buffer[64];
    const char* const end =
        std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::scientific).ptr;
    const std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
    const std::size_t e_at = scientific.find('e');
    const bool negative = scientific[0] == '-';
    std::string digits;
    for (char c : scientific.substr(negative ? 1 : 0, e_at - (negative ? 1 : 0)))
        if (c != '.') digits += c;
    const int exponent = std::stoi(std::string(scientific.substr(e_at + 1)));

    std::string text = negative ? "-" : "";
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            text += "0.";
            text.append(static_cast<std::size_t>(-exponent - 1), '0');
            text += digits;
        } else {
            const std::size_t point = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() < point) digits.append(point - digits.size(), '0');
            text.append(digits, 0, point);
            text += '.';
            text += digits.size() > point ? digits.substr(point) : "0";
        }
        return text;
    }
    text += digits[0];
    if (digits.size() > 1) {
        text += '.';
        text.append(digits, 1);
    }
    const int magnitude = exponent < 0 ? -exponent : exponent;
    text += exponent < 0 ? "e-" : "e+";
    if (magnitude < 10) text += '0';
    text += std::to_string(magnitude);
    return text;
}

}  // namespace vardel
