// Line and column of a byte offset, for diagnostics that point into a file.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vardel {

/// A place in a text, 1-based.
struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 1;
};

/// How a reader counts the place of an offset.
enum class Counting : std::uint8_t {
    /// Columns are bytes and only a line feed ends a line, as in a JSON text.
    bytes,
    /// Columns are characters and a line feed, a carriage return and the pair of both each end a
    /// line, as the YAML parser counts; a byte-order mark that opens the text takes no column.
    characters,
};

/// The line and column of the byte at `offset` (an offset past the end counts as the end).
TextPosition position_at(std::string_view text, std::size_t offset, Counting counting) noexcept;

/// `count` as the int a diagnostic's line or column is kept in; INT_MAX when it does not fit.
constexpr int saturated(std::size_t count) noexcept {
    return count >= static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(count);
}

/// "line:column".
std::string line_column(TextPosition position);

}  // namespace vardel
