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

}  // namespace

// Checks that the text is UTF-8 of YAML's printable characters. libfyaml lets some control
// characters through, and a NUL byte ends its input early.
void check_characters(std::string_view text, const std::string& origin) {
    int line = 1;
    int column = 1;
    const auto fail = [&](const std::string& message) {
        throw Failure(mark_prefix(origin, Mark{line, column}) + message);
    };
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0) fail("not valid UTF-8");
        const char32_t c = decode_utf8(text, i, length);
        if (!is_printable(c)) fail("character " + code_point_name(c) + " is not allowed in YAML");
        if (c == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
        i += length;
    }
}

namespace {

bool is_blank(char c) noexcept {
    return c == ' ' || c == '\t';
}

}  // namespace

Mark mark_at(std::string_view text, std::size_t offset) noexcept {
    Mark mark{1, 1};
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++mark.line;
            mark.column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) {
            ++mark.column;
        }
    }
    return mark;
}

// libfyaml 0.7.12 frees memory twice, and then crashes, on a key inside an explicit "?" key
// whose ':' is followed by blanks with a tab and then ':', '?' or '-'. Text that may hold that
// shape is refused before it reaches the parser; the check is coarse (it ignores quoting), but
// it only refuses a tab where a space does the same.
void refuse_parser_crash(std::string_view text, const std::string& origin) {
    bool explicit_key = false;
    for (std::size_t i = 0; i < text.size() && !explicit_key; ++i) {
        explicit_key = text[i] == '?' && (i + 1 == text.size() || is_blank(text[i + 1]) ||
                                          text[i + 1] == '\n' || text[i + 1] == '\r');
    }
    if (!explicit_key) return;
    for (std::size_t colon = text.find(':'); colon != std::string_view::npos;
         colon = text.find(':', colon + 1)) {
        // A ':' that opens its line is the value of an explicit key, not the end of a key.
        std::size_t before = colon;
        while (before > 0 && is_blank(text[before - 1]))
            --before;
        if (before == 0 || text[before - 1] == '\n') continue;
        std::size_t next = colon + 1;
        bool tab = false;
        for (; next < text.size() && is_blank(text[next]); ++next)
            tab = tab || text[next] == '\t';
        if (!tab || next == text.size()) continue;
        const char indicator = text[next];
        if (indicator != ':' && indicator != '?' && indicator != '-') continue;
        throw Failure(mark_prefix(origin, mark_at(text, colon)) + "a tab between ':' and '" +
                      indicator + "' is not supported in a file with '?' keys; use spaces");
    }
}

}  // namespace vardel::config
