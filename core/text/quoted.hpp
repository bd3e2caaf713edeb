// How a diagnostic shows a value that it quotes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vardel {

/// How many characters of a quoted text a diagnostic shows.
inline constexpr std::size_t QUOTED_CHARACTERS = 40;

/// The text between double quotation marks on one readable line: `"` and `\` escaped with a
/// backslash, a line feed and a tab as \n and \t, other control characters and bytes that are
/// not UTF-8 as \xNN, other characters as they stand. Cut after QUOTED_CHARACTERS characters,
/// with "..." after the closing mark.
std::string quoted(std::string_view text);

}  // namespace vardel
