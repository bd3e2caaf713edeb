// Hexadecimal digits: every hex text that the programs write is lowercase; only the names of
// code points (U+00E9) in diagnostics are uppercase.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace vardel
