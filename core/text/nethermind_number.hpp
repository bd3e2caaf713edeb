// Nethermind's reading of a number written as text, which the chainspec's numbers follow: the
// generators compare and order chainspec values by it, and vardel-hash reads chainspecs by it.
#pragma once

#include <gmpxx.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "core/text/ascii.hpp"

namespace vardel {

/// "0x" and hex digits ("0x" alone is 0); decimal digits when the text does not start with 0;
/// else the whole text as hex digits, so "010" is sixteen. Nothing for any other text.
inline std::optional<mpz_class> nethermind_number(std::string_view text) {
    int base = 16;
    if (text == "0x") return mpz_class(0);
    if (text.starts_with("0x"))
        text.remove_prefix(2);
    else if (!text.empty() && text[0] != '0' && std::all_of(text.begin(), text.end(), is_digit))
        base = 10;
    if (text.empty() || !std::all_of(text.begin(), text.end(), is_hex_digit)) return std::nullopt;
    return mpz_class(std::string(text), base);
}

}  // namespace vardel
