#include "core/config/config_text.hpp"

#include <cstdint>
#include <cstring>

#include "core/failure.hpp"
#include "core/text/hex.hpp"
#include "core/text/text_position.hpp"
#include "core/text/utf8.hpp"

namespace vardel::config {

std::string mark_prefix(const std::string& origin, Mark mark) {
    return origin + ":" + std::to_string(mark.line) + ":" + std::to_string(mark.column) + ": ";
}

namespace {

// YAML's printable characters; the others may appear in a stream only as escapes.
bool is_printable(char32_t c) noexcept {
    return c == 0x09 || c == 0x0a || c == 0x0d || (c >= 0x20 && c <= 0x7e) || c == 0x85 ||
           (c >= 0xa0 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd) ||
           (c >= 0x10000 && c <= 0x10ffff);
}

std::string code_point_name(char32_t c) {
    std::string name = "U+";
    for (int shift = c > 0xffff ? 20 : 12; shift >= 0; shift -= 4)
        name += upper_hex_digit(c >> shift);
    return name;
}

// True when all eight bytes of `eight` are printable ASCII (0x20 to 0x7e): none has the high
// bit, none is below 0x20, none is 0x7f.
bool is_printable_ascii(std::string_view eight) noexcept {
    constexpr std::uint64_t ONES = 0x0101010101010101U;
    constexpr std::uint64_t HIGH = 0x8080808080808080U;
    std::uint64_t word = 0;
    std::memcpy(&word, eight.data(), sizeof word);
    const std::uint64_t below_space = (word - 0x20 * ONES) & ~word;
    const std::uint64_t del = word ^ (0x7f * ONES);
    const std::uint64_t is_del = (del - ONES) & ~del;
    return ((word | below_space | is_del) & HIGH) == 0;
}

// libyaml reads the line separators of YAML 1.1 (NEL, LS, PS) as line breaks, where YAML 1.2
// reads them as text: taken silently, they would change what a value means. Refused, they can
// still be written as escapes in double quotes; the escape's letter, or 0 for other characters.
char line_separator_escape(char32_t c) noexcept {
    switch (c) {
        case 0x85:
            return 'N';
        case 0x2028:
            return 'L';
        case 0x2029:
            return 'P';
        default:
            return 0;
    }
}

}  // namespace

void check_characters(std::string_view text, const std::string& origin) {
    const auto fail = [&](std::size_t offset, const std::string& message) {
        throw Failure(mark_prefix(origin, mark_at(text, offset)) + message);
    };
    for (std::size_t i = 0; i < text.size();) {
        // Configurations are nearly all printable ASCII: eight bytes at a time, then one.
        if (i + 8 <= text.size() && is_printable_ascii(text.substr(i, 8))) {
            i += 8;
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte >= 0x20 && byte < 0x7f) || byte == '\n' || byte == '\t' || byte == '\r') {
            ++i;
            continue;
        }
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0) fail(i, "not valid UTF-8");
        const char32_t c = decode_utf8(text, i).code_point;
        if (!is_printable(c))
            fail(i, "character " + code_point_name(c) + " is not allowed in YAML");
        if (const char escape = line_separator_escape(c)) {
            fail(i,
                 "character " + code_point_name(c) +
                     " is not supported (text in YAML 1.2, a line break to the parser); write \\" +
                     escape + " in double quotes");
        }
        i += length;
    }
}

Mark mark_at(std::string_view text, std::size_t offset) noexcept {
    const TextPosition position = position_at(text, offset, Counting::characters);
    return Mark{saturated(position.line), saturated(position.column)};
}

std::size_t byte_offset(std::string_view text, std::size_t index) noexcept {
    std::size_t i = text.starts_with(BYTE_ORDER_MARK) ? BYTE_ORDER_MARK.size() : 0;
    for (; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xc0) == 0x80) continue;
        if (index == 0) return i;
        --index;
    }
    return text.size();
}

}  // namespace vardel::config
