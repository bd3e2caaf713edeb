// UTF-8 as the readers check it and the JSON writer escapes it.
#pragma once

#include <cstddef>
#include <string_view>

namespace vardel {

/// The byte-order mark U+FEFF in UTF-8, which a text may open with.
inline constexpr std::string_view BYTE_ORDER_MARK = "\xef\xbb\xbf";

/// The length (1 to 4) of the well-formed UTF-8 sequence at `text[i]`, or 0 when none starts
/// there: a stray continuation byte, an overlong form, a surrogate, a code point above U+10FFFF
/// or a sequence cut short. `i` must be below text.size().
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) noexcept;

/// The offset of the first byte of `text` that does not belong to a well-formed UTF-8 sequence,
/// or text.size() when the whole text is UTF-8.
std::size_t invalid_utf8_at(std::string_view text) noexcept;

/// invalid_utf8_at for the sequences of `text` that start in [from, until), where `from` starts
/// one: the offset of the first of them that is not well formed, or else the offset, at or past
/// `until`, where the next sequence starts (text.size() at the end). Checking a text piece by
/// piece, each piece from where the one before stopped, gives invalid_utf8_at's answer.
std::size_t invalid_utf8_from(std::string_view text, std::size_t from, std::size_t until) noexcept;

/// A code point and the number of bytes it takes.
struct DecodedCharacter {
    char32_t code_point;
    std::size_t length;
};

/// Decodes the sequence at `text[i]` by its structure alone: a lead byte and its continuation
/// bytes. A surrogate that a JSON escape put into a string decodes as the surrogate it is, so
/// that it is written back as the same escape. A byte that starts no whole sequence decodes as
/// U+FFFD of length 1. `i` must be below text.size().
DecodedCharacter decode_utf8(std::string_view text, std::size_t i) noexcept;

}  // namespace vardel
