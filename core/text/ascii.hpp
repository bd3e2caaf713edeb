// ASCII character classes and case, independent of the C locale: configuration values, mnemonic
// words and hex text are read the same whatever the environment sets.
#pragma once

#include <algorithm>
#include <string_view>

namespace vardel {

/// True for the six ASCII white-space characters: space, tab, LF, VT, FF and CR.
constexpr bool is_ascii_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/// True for '0' to '9'.
constexpr bool is_digit(char c) noexcept {
    return c >= '0' && c <= '9';
}

/// True for the hex digits of either case.
constexpr bool is_hex_digit(char c) noexcept {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/// `c` with an ASCII capital lowered; every other byte unchanged.
constexpr char to_lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// `c` with an ASCII small letter raised; every other byte unchanged.
constexpr char to_upper(char c) noexcept {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

/// True when `a` and `b` differ at most in the case of ASCII letters.
constexpr bool equal_ignoring_case(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return to_lower(x) == to_lower(y);
           });
}

}  // namespace vardel
