/*
 * Checks that float_text gives finite doubles the layout of Python's repr, with the fewest digits
 * that read back, and that parse_document returns the same bits from that text. Fixed examples pin
 * the layout and the three non-finite words. For random doubles the expected text comes from a
 * second writer: shortest_scientific finds the digits and repr_layout places the point or
 * exponent. Powers of two and the ends of the range go through expect_round_trip alone.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

#include "core/text/decimal_float.hpp"
#include "json_test_support.hpp"

namespace vardel::json {
namespace {

TEST(FloatText, Examples) {
    struct Case {
        double value;
        std::string_view text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The layout changes at both ends: 0.0001 is written out and 1e-05 is not; 9999999999999998.0
    // is the last double below 1e16, where the exponent form begins.
    const Case cases[] = {
        {1.0, "1.0"},
        {0.5, "0.5"},
        {100.0, "100.0"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {1.2345678901234568e+17, "1.2345678901234568e+17"},
        {1e-05, "1e-05"},
        {2.5e-07, "2.5e-07"},
        {1e+100, "1e+100"},
        {5e-324, "5e-324"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {inf, "Infinity"},
        {-inf, "-Infinity"},
        {-1.5, "-1.5"},
        {-2.5e-07, "-2.5e-07"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456.789, "123456.789"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {9.999999999999999e-05, "9.999999999999999e-05"},
        {1e22, "1e+22"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(float_text(c.value), c.text) << c.text;
}

/// The shortest %e digits that read back as `d`, found by trying each precision: a method
/// independent of the writer's.
std::string shortest_scientific(double d) {
    char buffer[64];
    // Precision 0 to 16 means 1 to 17 significant digits, and 17 are enough to identify a double,
    // so the buffer holds a usable text when the loop ends.
    for (int precision = 0; precision < 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*e", precision, d);
        if (std::strtod(buffer, nullptr) == d) break;
    }
    return buffer;
}

/// Python's repr layout of `d` (finite, non-zero), built from shortest_scientific.
std::string repr_layout(double d) {
    const std::string scientific = shortest_scientific(std::fabs(d));
    const std::size_t e_at = scientific.find('e');
    std::string digits = scientific.substr(0, 1);
    // With a single digit the 'e' is at index 1 and there is no point to skip; in "1.5e+16" it is
    // at 3 and "5" is taken.
    if (e_at > 1) digits += scientific.substr(2, e_at - 2);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const int exponent = std::atoi(scientific.c_str() + e_at + 1);
    std::string text = d < 0 ? "-" : "";
    // For 0.00012 the digits are "12" and the exponent -4, so three zeros go after "0.".
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0)
            return text + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        // `point` counts the digits before the point: 100.0 has digits "1" and point 3, so two
        // zeros and ".0" are added; 123456.789 has point 6 and is split there.
        const std::size_t point = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= point)
            return text + digits + std::string(point - digits.size(), '0') + ".0";
        return text + digits.substr(0, point) + "." + digits.substr(point);
    }
    text += digits.substr(0, 1);
    if (digits.size() > 1) text.append(".").append(digits, 1);
    char exponent_text[16];
    // At least two exponent digits, as in "e-05"; a third appears when needed, as in "e+100".
    std::snprintf(exponent_text, sizeof exponent_text, "e%c%02d", exponent < 0 ? '-' : '+',
                  std::abs(exponent));
    return text + exponent_text;
}

void expect_round_trip(double d) {
    const std::string text = float_text(d);
    const Value back = parse_document(text, "float");
    // A text without point or exponent could come back as an integer, so the kind is checked
    // before the value.
    ASSERT_EQ(back.kind(), Kind::floating) << text;
    // Bits are compared because == would take -0.0 for 0.0.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back.as_double()), std::bit_cast<std::uint64_t>(d))
        << text;
}

TEST(FloatText, RandomDoublesRoundTripInReprLayout) {
    std::mt19937_64 random(20240601);
    std::uniform_int_distribution<int> small_exponent(-8, 20);
    std::uniform_int_distribution<std::int64_t> short_mantissa(1, 99999);
    for (int i = 0; i < 200000; ++i) {
        // Raw bits reach the whole range of exponents. Two quarters of the rounds replace them:
        // short decimals near the layout limits, and 53-bit fractions below 1 scaled by 2^-24 to
        // 2^60.
        double d = std::bit_cast<double>(random());
        if (i % 4 == 0)
            d = static_cast<double>(short_mantissa(random)) *
                std::pow(10.0, small_exponent(random));
        if (i % 4 == 1)
            d = std::ldexp(static_cast<double>(random() >> 11), small_exponent(random) * 3 - 53);
        // A random NaN carries payload bits that the text "NaN" cannot hold.
        if (!std::isfinite(d)) continue;
        expect_round_trip(d);
        if (d != 0) {
            ASSERT_EQ(float_text(d), repr_layout(d)) << shortest_scientific(d);
        }
        // A failed ASSERT in expect_round_trip leaves that helper only, so the loop must stop
        // itself.
        if (HasFailure()) return;
    }
}

TEST(FloatText, EveryPowerOfTwoAndSubnormalEdgeRoundTrips) {
    // From 2^-1074, the smallest subnormal, to 2^1023, the largest power of two.
    for (int e = -1074; e <= 1023; ++e) {
        expect_round_trip(std::ldexp(1.0, e));
        expect_round_trip(-std::ldexp(1.0, e));
        // Just below a normal power of two the doubles lie twice as close as above it, an uneven
        // gap that shortest-digit writing must respect. For e = -1074 the value is 0.0.
        expect_round_trip(std::nextafter(std::ldexp(1.0, e), 0.0));
    }
    expect_round_trip(std::numeric_limits<double>::max());
    expect_round_trip(std::numeric_limits<double>::denorm_min());
    expect_round_trip(-0.0);
}

}  // namespace
}  // namespace vardel::json
