// Hex text of byte strings, for comparing against published vectors.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vardel::derivation::test {

// Writes the high half of each byte first, in lowercase, so expected literals must be lowercase
// too.
inline std::string to_hex(std::span<const std::uint8_t> bytes) {
    constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : bytes) {
        out += DIGITS[b >> 4];
        out += DIGITS[b & 0xF];
    }
    return out;
}

// Does not validate: a trailing odd digit is dropped, so "abc" gives the single byte ab.
inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
    const auto nibble = [](char c) {
        // OR with 0x20 turns capitals into lowercase: 'F' becomes 'f', which gives 15.
        return static_cast<std::uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    };
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
    return out;
}

}  // namespace vardel::derivation::test
