// Hexadecimal digits: every hex text that the programs write is lowercase; only the names of
// code points (U+00E9) in diagnostics are uppercase.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vardel {

/// The lowercase digit of the low four bits of `value`.
constexpr char hex_digit(unsigned value) noexcept {
    return "0123456789abcdef"[value & 0xfu];
}

/// The uppercase digit of the low four bits of `value`.
constexpr char upper_hex_digit(unsigned value) noexcept {
    return "0123456789ABCDEF"[value & 0xfu];
}

namespace detail {
/// The value of each byte as a hex digit, -1 for a byte that is none.
inline constexpr std::array<std::int8_t, 256> HEX_VALUES = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (std::size_t i = 0; i < 10; ++i)
        values['0' + i] = static_cast<std::int8_t>(i);
    for (std::size_t i = 0; i < 6; ++i) {
        values['a' + i] = static_cast<std::int8_t>(10 + i);
        values['A' + i] = static_cast<std::int8_t>(10 + i);
    }
    return values;
}();
}  // namespace detail

/// The value of a hex digit of either case, or -1.
constexpr int hex_digit_value(char c) noexcept {
    return detail::HEX_VALUES[static_cast<unsigned char>(c)];
}

/// True for "0x" and `digits` hex digits of either case.
constexpr bool is_hex_text(std::string_view text, std::size_t digits) noexcept {
    if (text.size() != 2 + digits || !text.starts_with("0x")) return false;
    for (const char c : text.substr(2))
        if (hex_digit_value(c) < 0) return false;
    return true;
}

/// The bytes of `digits`, two hex digits (either case) per byte of `out`, without a prefix, into
/// `out`; false, and `out` left as it was, for any other text.
constexpr bool hex_digits_to_bytes(std::string_view digits, std::span<std::uint8_t> out) noexcept {
    if (digits.size() != 2 * out.size()) return false;
    for (const char c : digits)
        if (hex_digit_value(c) < 0) return false;
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>(hex_digit_value(digits[2 * i]) * 16 +
                                           hex_digit_value(digits[2 * i + 1]));
    return true;
}

/// The bytes of "0x" and two hex digits per byte of `out`, into `out`; false, and `out` left as
/// it was, for any other text.
constexpr bool hex_bytes(std::string_view text, std::span<std::uint8_t> out) noexcept {
    return text.starts_with("0x") && hex_digits_to_bytes(text.substr(2), out);
}

/// Appends the two lowercase digits of `byte`.
inline void append_hex_byte(std::string& out, std::uint8_t byte) {
    out += hex_digit(byte >> 4u);
    out += hex_digit(byte);
}

/// "0x" and two lowercase digits per byte ("0x" for no bytes).
inline std::string hex_text(std::string_view bytes) {
    std::string text = "0x";
    text.reserve(2 + 2 * bytes.size());
    for (const char c : bytes)
        append_hex_byte(text, static_cast<std::uint8_t>(c));
    return text;
}

/// "0x" and two lowercase digits per byte ("0x" for no bytes).
inline std::string hex_text(std::span<const std::uint8_t> bytes) {
    return hex_text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace vardel
