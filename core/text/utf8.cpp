/*
 * Checks UTF-8 strictly and decodes it loosely. The check steps from sequence to sequence:
 * invalid_utf8_at hands the whole text to invalid_utf8_from, which passes over ASCII in words and
 * asks utf8_sequence_length about the rest, stopping at the first 0. decode_utf8 does not go
 * through the check, so it accepts surrogates, which the check refuses.
 */
#include "core/text/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace vardel {

std::size_t utf8_sequence_length(std::string_view text, std::size_t i) noexcept {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // Only the second byte's range depends on the lead: 0xe0 0x80 is refused because 0x80 is below
    // 0xa0.
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;   // no overlong forms
        if (lead == 0xed) high = 0x9f;  // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;   // no overlong forms
        if (lead == 0xf4) high = 0x8f;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    // Must come before byte(i + 1) is read. With `i` below text.size() the subtraction cannot
    // wrap.
    if (text.size() - i < length) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((byte(i + k) & 0xc0) != 0x80) return 0;
    return length;
}

std::size_t invalid_utf8_at(std::string_view text) noexcept {
    return invalid_utf8_from(text, 0, text.size());
}

std::size_t invalid_utf8_from(std::string_view text, std::size_t from, std::size_t until) noexcept {
    std::size_t i = from;
    while (i < until) {
        // Genesis files and configurations are nearly all ASCII: eight bytes at a time.
        if (std::uint64_t word; i + 8 <= text.size()) {
            std::memcpy(&word, text.data() + i, 8);
            // A set top bit marks a non-ASCII byte, whatever the machine's byte order. The jump of
            // eight may end past `until`.
            if ((word & 0x8080808080808080u) == 0) {
                i += 8;
                continue;
            }
        }
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0) return i;
        i += length;
    }
    return i;
}

DecodedCharacter decode_utf8(std::string_view text, std::size_t i) noexcept {
    constexpr DecodedCharacter REPLACEMENT{0xfffd, 1};
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return {lead, 1};
    const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
    if (length == 1 || text.size() - i < length) return REPLACEMENT;
    // The mask keeps the lead's payload bits: 0xe2 0x82 0xac gives 2, then 0x82, then 0x20ac.
    char32_t code_point = lead & (0x7fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = byte(i + k);
        if ((next & 0xc0) != 0x80) return REPLACEMENT;
        code_point = (code_point << 6) | (next & 0x3fu);
    }
    return {code_point, length};
}

}  // namespace vardel
