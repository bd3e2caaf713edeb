// Checks on configuration text before the YAML parser sees it, and positions in that text.
#pragma once

#include <string>
#include <string_view>

#include "core/config/config.hpp"

namespace vardel::config {

/// "origin:line:column: ", the start of a diagnostic about a place in the file.
std::string mark_prefix(const std::string& origin, Mark mark);

/// The 1-based line and column of a byte offset, counted as the YAML parser counts them
/// (columns are characters; CR, LF and CR LF end a line).
Mark mark_at(std::string_view text, std::size_t offset) noexcept;

/// The byte offset of the character at `index` as the YAML parser counts: characters, not bytes,
/// after a leading byte-order mark. The text's size when the index is past its end.
std::size_t byte_offset(std::string_view text, std::size_t index) noexcept;

/// Throws Failure at the first character that is not UTF-8 or not a printable YAML character
/// (a NUL byte included), or that is one of the line separators NEL, LS and PS, which the parser
/// would read as YAML 1.1 does. The parser refuses most of these too, but by byte offset only.
void check_characters(std::string_view text, const std::string& origin);

}  // namespace vardel::config
