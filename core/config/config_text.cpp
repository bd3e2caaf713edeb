#include "core/config/config_text.hpp"

#include "core/failure.hpp"

namespace vardel::config {

std::string mark_prefix(const std::string& origin, Mark mark) {
    return origin + ":" + std::to_string(mark.line) + ":" + std::to_string(mark.column) + ": ";
}

namespace {

// Length of the UTF-8 sequence that starts at `text[i]`, or 0 when it is not valid UTF-8
// (overlong forms, surrogates and code points beyond U+10FFFF included).
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) noexcept {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((byte(i + k) & 0xc0) != 0x80) return 0;
    return length;
}

// YAML's printable characters; the others may appear in a stream only as escapes.
bool is_printable(char32_t c) noexcept {
    return c == 0x09 || c == 0x0a || c == 0x0d || (c >= 0x20 && c <= 0x7e) || c == 0x85 ||
           (c >= 0xa0 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd) ||
           (c >= 0x10000 && c <= 0x10ffff);
}

char32_t decode_utf8(std::string_view text, std::size_t i, std::size_t length) noexcept {
    static constexpr unsigned char LEAD_BITS[] = {0, 0x7f, 0x1f, 0x0f, 0x07};
    char32_t c = static_cast<unsigned char>(text[i]) & LEAD_BITS[length];
    for (std::size_t k = 1; k < length; ++k)
        c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
    return c;
}

std::string code_point_name(char32_t c) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string name = "U+";
    for (int shift = c > 0xffff ? 20 : 12; shift >= 0; shift -= 4)
        name += DIGITS[(c >> shift) & 0xf];
    return name;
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

constexpr std::string_view BYTE_ORDER_MARK = "\xef\xbb\xbf";

// Moves `mark` past the byte text[i], counting as libyaml does: a line feed, a carriage return
// and the pair of both each end one line, a column is one character, and a byte-order mark that
// opens the text takes no column.
void step(Mark& mark, std::string_view text, std::size_t i) noexcept {
    const char c = text[i];
    if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
        ++mark.line;
        mark.column = 1;
    } else if (c != '\r' && (static_cast<unsigned char>(c) & 0xc0) != 0x80 &&
               !(i == 0 && text.starts_with(BYTE_ORDER_MARK))) {
        ++mark.column;
    }
}

}  // namespace

void check_characters(std::string_view text, const std::string& origin) {
    Mark mark{1, 1};
    const auto fail = [&](const std::string& message) {
        throw Failure(mark_prefix(origin, mark) + message);
    };
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0) fail("not valid UTF-8");
        const char32_t c = decode_utf8(text, i, length);
        if (!is_printable(c)) fail("character " + code_point_name(c) + " is not allowed in YAML");
        if (const char escape = line_separator_escape(c)) {
            fail("character " + code_point_name(c) +
                 " is not supported (text in YAML 1.2, a line break to the parser); write \\" +
                 escape + " in double quotes");
        }
        step(mark, text, i);
        i += length;
    }
}

Mark mark_at(std::string_view text, std::size_t offset) noexcept {
    Mark mark{1, 1};
    for (std::size_t i = 0; i < offset && i < text.size(); ++i)
        step(mark, text, i);
    return mark;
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
