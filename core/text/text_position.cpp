/*
 * Turns a byte offset into a 1-based line and column by scanning the text before it, counting
 * columns in bytes or in UTF-8 characters.
 */
#include "core/text/text_position.hpp"

#include <algorithm>

#include "core/text/utf8.hpp"

namespace vardel {
namespace {

bool is_continuation_byte(char c) noexcept {
    return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

}  // namespace

TextPosition position_at(std::string_view text, std::size_t offset, Counting counting) noexcept {
    offset = std::min(offset, text.size());
    TextPosition position;
    if (counting == Counting::bytes) {
        std::size_t line_start = 0;
        for (std::size_t i = 0; i < offset; ++i) {
            if (text[i] == '\n') {
                ++position.line;
                line_start = i + 1;
            }
        }
        // For "ab\ncd" and offset 4, `line_start` is 3, so the column is 2.
        position.column = offset - line_start + 1;
        return position;
    }
    for (std::size_t i = 0; i < offset; ++i) {
        const char c = text[i];
        // A CR right before an LF neither ends the line nor takes a column, so the pair counts
        // once, at its LF.
        const bool line_break =
            c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
        if (line_break) {
            ++position.line;
            position.column = 1;
        } else if (c != '\r' && !is_continuation_byte(c) &&
                   !(i == 0 && text.starts_with(BYTE_ORDER_MARK))) {
            // Skipping byte 0 of a byte-order mark is enough: its other two are continuation
            // bytes.
            ++position.column;
        }
    }
    return position;
}

std::string line_column(TextPosition position) {
    return std::to_string(position.line) + ":" + std::to_string(position.column);
}

}  // namespace vardel
