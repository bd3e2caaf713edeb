#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/json/value_text.hpp"
#include "core/json/write.hpp"
#include "core/text/decimal_float.hpp"
#include "core/text/hex.hpp"
#include "core/text/utf8.hpp"

namespace vardel::json::detail {
namespace {

/// Strings from this length on that print as they are go out from where they stand: below it,
/// a copy into the buffer costs less than another write.
constexpr std::size_t IN_PLACE_FROM = std::size_t{64} << 10;
/// Bytes of a string escaped per reservation: no character takes more than six bytes of output
/// per byte of UTF-8, and one more character may start before the end of a piece.
constexpr std::size_t ESCAPED_PIECE = TextBuffer::CAPACITY / 8;

char* put_unicode_escape(char* out, unsigned code) {
    *out++ = '\\';
    *out++ = 'u';
    *out++ = hex_digit(code >> 12);
    *out++ = hex_digit(code >> 8);
    *out++ = hex_digit(code >> 4);
    *out++ = hex_digit(code);
    return out;
}

bool needs_escape(unsigned char c) {
    return c < 0x20 || c == '"' || c == '\\' || c >= 0x7f;
}

/// True when one of the eight bytes of `word` needs an escape. Strings are mostly long runs of
/// hex digits, so they are scanned a word at a time.
bool word_needs_escape(std::uint64_t word) {
    constexpr std::uint64_t ONES = 0x0101010101010101u;
    constexpr std::uint64_t HIGH = 0x8080808080808080u;
    const auto has_zero = [](std::uint64_t v) { return (v - ONES) & ~v & HIGH; };
    const std::uint64_t control = (word - 0x20 * ONES) & ~word & HIGH;    // bytes below 0x20
    const std::uint64_t upper = (word | ((word & ~HIGH) + ONES)) & HIGH;  // 0x7f and above
    return (control | upper | has_zero(word ^ ('"' * ONES)) | has_zero(word ^ ('\\' * ONES))) != 0;
}

/// The end of the run of bytes from `from` on that are written as they are.
std::size_t plain_run_end(std::string_view text, std::size_t from) {
    std::size_t run = from;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a byte needs an escape when it is below 0x20, above 0x7e (0x7f
    // and every byte of a multi-byte character), a quote or a backslash. The unsigned
    // comparisons are signed ones of the bytes with their top bit flipped.
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i space = _mm_xor_si128(_mm_set1_epi8(0x20), flip);
    const __m128i tilde = _mm_xor_si128(_mm_set1_epi8(0x7e), flip);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    for (; run + 16 <= text.size(); run += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + run));
        const __m128i flipped = _mm_xor_si128(bytes, flip);
        const __m128i bad = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
            _mm_or_si128(_mm_cmpgt_epi8(flipped, tilde), _mm_cmpgt_epi8(space, flipped)));
        if (_mm_movemask_epi8(bad) != 0) break;
    }
#endif
    for (std::uint64_t word; run + 8 <= text.size(); run += 8) {
        std::memcpy(&word, text.data() + run, 8);
        if (word_needs_escape(word)) break;
    }
    while (run < text.size() && !needs_escape(static_cast<unsigned char>(text[run])))
        ++run;
    return run;
}

}  // namespace

void append_string(TextBuffer& buffer, std::string_view text) {
    buffer.append('"');
    if (text.size() >= IN_PLACE_FROM && plain_run_end(text, 0) == text.size()) {
        buffer.append_in_place(text);
        buffer.append('"');
        return;
    }
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t piece_end = std::min(text.size(), i + ESCAPED_PIECE);
        char* out = buffer.reserve(6 * (piece_end - i) + 12);
        while (i < piece_end) {
            const std::size_t run = plain_run_end(text.substr(0, piece_end), i);
            std::memcpy(out, text.data() + i, run - i);
            out += run - i;
            i = run;
            if (i == piece_end) break;
            const char c = text[i];
            const char* short_form = c == '"'    ? "\\\""
                                     : c == '\\' ? "\\\\"
                                     : c == '\n' ? "\\n"
                                     : c == '\r' ? "\\r"
                                     : c == '\t' ? "\\t"
                                     : c == '\b' ? "\\b"
                                     : c == '\f' ? "\\f"
                                                 : nullptr;
            if (short_form != nullptr) {
                *out++ = short_form[0];
                *out++ = short_form[1];
                ++i;
                continue;
            }
            // The reader and the YAML loader let only UTF-8 through, and a surrogate only from
            // an escape, which goes back out as the same escape.
            const auto [code, length] = decode_utf8(text, i);
            i += length;
            if (code > 0xffff) {
                const unsigned offset = code - 0x10000;
                out = put_unicode_escape(out, 0xd800 + (offset >> 10));
                out = put_unicode_escape(out, 0xdc00 + (offset & 0x3ff));
            } else {
                out = put_unicode_escape(out, code);
            }
        }
        buffer.commit(out);
    }
    buffer.append('"');
}

void print_value(ValuePrinter& printer, const Value& value) {
    switch (value.kind()) {
        case Kind::null:
            return printer.literal("null");
        case Kind::boolean:
            return printer.literal(value.as_bool() ? "true" : "false");
        case Kind::integer:
            // Held as the decimal text it prints as: read text goes out as it came in.
            return printer.literal(value.integer_text());
        case Kind::floating:
            return printer.literal(float_text(value.as_double()));
        case Kind::string:
            return printer.string(value.as_string());
        case Kind::array:
            printer.open('[');
            for (const Value& element : value.as_array())
                print_value(printer, element);
            return printer.close(']');
        case Kind::object:
            printer.open('{');
            for (const Member& member : value.as_object()) {
                printer.key(member.key.text());
                print_value(printer, member.value);
            }
            return printer.close('}');
        case Kind::kept:
            return print_kept_value(printer, value.as_kept());
    }
}

}  // namespace vardel::json::detail

namespace vardel::json {

std::string format_document(const Value& value) {
    std::string text;
    detail::TextBuffer buffer(&text);
    detail::ValuePrinter printer(buffer);
    detail::print_value(printer, value);
    buffer.finish();
    return text;
}

std::string format_document(const Document& document) {
    return format_document(document.root());
}

void write_document(const Document& document) {
    detail::TextBuffer buffer(nullptr);
    detail::ValuePrinter printer(buffer);
    detail::print_value(printer, document.root());
    buffer.append('\n');
    buffer.finish();
}

}  // namespace vardel::json
