// How a diagnostic shows a text: a value it quotes, a name or number it cuts, and the whole line,
// with no control character reaching the terminal or log that reads it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vardel {

/// How many characters of a quoted text a diagnostic shows.
inline constexpr std::size_t QUOTED_CHARACTERS = 40;

/// The text between double quotation marks on one readable line: `"` and `\` escaped with a
/// backslash, a line feed and a tab as \n and \t, other control characters (C0, DEL and C1) and
/// bytes that are not UTF-8 as \xNN, other characters as they stand. Cut after
/// QUOTED_CHARACTERS characters, with "..." after the closing mark.
std::string quoted(std::string_view text);

/// A name or a number as it stands, cut as quoted text is: after QUOTED_CHARACTERS characters,
/// with "...", and its control characters escaped as in quoted().
std::string shortened(std::string_view text);

/// The whole text with its control characters and bytes that are not UTF-8 escaped as in
/// quoted(); quotation marks and backslashes stand as they are, so a quoted part keeps its form.
std::string escaped(std::string_view text);

}  // namespace vardel
