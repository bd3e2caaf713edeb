// Hexadecimal digits: every hex text that the programs write is lowercase; only the names of
// code points (U+00E9) in diagnostics are uppercase.
#pragma once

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
