#include <sys/uio.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/failure.hpp"
#include "core/json/detail/text_memory.hpp"
#include "core/json/write.hpp"
#include "core/text/decimal_float.hpp"
#include "core/text/hex.hpp"
#include "core/text/utf8.hpp"

namespace vardel::json {
namespace {

/// The output text, streamed through a buffer of fixed size to standard output, or gathered
/// into a string. Long strings that print as they are stay where they are (mostly in the text
/// of the file read) and are written from there, after what the buffer holds before them.
class TextBuffer {
public:
    /// Bytes that one call may reserve at most.
    static constexpr std::size_t CAPACITY = std::size_t{1} << 20;

    /// Text written to standard output when `into` is null, else appended to `*into`.
    explicit TextBuffer(std::string* into) : into_(into) {}

    /// Room for `n` more bytes at the end, `n` at most CAPACITY; `commit` then counts those
    /// written. The buffer grows to CAPACITY as needed, so a short text touches little memory.
    char* reserve(std::size_t n) {
        // The memory may grow past CAPACITY (it grows twofold from its first size); the text in
        // it never does.
        if (size_ + n > CAPACITY) flush({});
        if (size_ + n > memory_.limit()) memory_.make_ready(size_ + n);
        return memory_.data() + size_;
    }
    void commit(const char* end) { size_ = static_cast<std::size_t>(end - memory_.data()); }

    void append(std::string_view text) {
        if (text.size() > CAPACITY / 4) return flush(text);
        char* out = reserve(text.size());
        std::memcpy(out, text.data(), text.size());
        size_ += text.size();
    }
    void append(char c) {
        *reserve(1) = c;
        ++size_;
    }
    /// A line feed and the indentation of `level`.
    void indent(std::size_t level) {
        char* out = reserve(1 + 2 * level);
        *out = '\n';
        std::memset(out + 1, ' ', 2 * level);
        size_ += 1 + 2 * level;
    }
    /// Puts `text` at the end as it stands, without copying it into the buffer.
    void append_in_place(std::string_view text) { flush(text); }

    /// Writes out what the buffer holds.
    void finish() { flush({}); }

private:
    /// Writes out the buffer's text followed by `then`; the buffer is empty afterwards.
    void flush(std::string_view then) {
        if (into_ != nullptr) {
            into_->append(memory_.data(), size_);
            into_->append(then);
        } else {
            write_all(
                {iovec{memory_.data(), size_}, iovec{const_cast<char*>(then.data()), then.size()}});
        }
        size_ = 0;
    }

    static void write_all(std::array<iovec, 2> pieces) {
        std::size_t first = 0;
        while (first < pieces.size()) {
            if (pieces[first].iov_len == 0) {
                ++first;
                continue;
            }
            const ssize_t n = ::writev(STDOUT_FILENO, pieces.data() + first,
                                       static_cast<int>(pieces.size() - first));
            if (n < 0) {
                if (errno == EINTR) continue;
                throw Failure(std::string("cannot write standard output: ") + std::strerror(errno));
            }
            auto written = static_cast<std::size_t>(n);
            for (; first < pieces.size() && written >= pieces[first].iov_len; ++first)
                written -= pieces[first].iov_len;
            if (written > 0) {
                pieces[first].iov_base = static_cast<char*>(pieces[first].iov_base) + written;
                pieces[first].iov_len -= written;
            }
        }
    }

    std::string* into_;
    detail::TextMemory memory_;
    std::size_t size_ = 0;
};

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

void append_value(TextBuffer& out, const Value& value, std::size_t level);

void append_array(TextBuffer& out, const Array& array, std::size_t level) {
    if (array.empty()) return out.append("[]");
    out.append('[');
    for (std::size_t i = 0; i < array.size(); ++i) {
        if (i > 0) out.append(',');
        out.indent(level + 1);
        append_value(out, array[i], level + 1);
    }
    out.indent(level);
    out.append(']');
}

void append_object(TextBuffer& out, const Object& object, std::size_t level) {
    if (object.empty()) return out.append("{}");
    out.append('{');
    bool first = true;
    for (const Member& member : object) {
        if (!first) out.append(',');
        first = false;
        out.indent(level + 1);
        append_string(out, member.key.text());
        out.append(": ");
        append_value(out, member.value, level + 1);
    }
    out.indent(level);
    out.append('}');
}

void append_value(TextBuffer& out, const Value& value, std::size_t level) {
    switch (value.kind()) {
        case Kind::null:
            return out.append("null");
        case Kind::boolean:
            return out.append(value.as_bool() ? "true" : "false");
        case Kind::integer:
            // Held as the decimal text it prints as: read text goes out as it came in.
            return out.append(value.integer_text());
        case Kind::floating:
            return out.append(float_text(value.as_double()));
        case Kind::string:
            return append_string(out, value.as_string());
        case Kind::array:
            return append_array(out, value.as_array(), level);
        case Kind::object:
            return append_object(out, value.as_object(), level);
    }
}

}  // namespace

std::string format_document(const Value& value) {
    std::string text;
    TextBuffer buffer(&text);
    append_value(buffer, value, 0);
    buffer.finish();
    return text;
}

void write_document(const Value& value) {
    TextBuffer buffer(nullptr);
    append_value(buffer, value, 0);
    buffer.append('\n');
    buffer.finish();
}

}  // namespace vardel::json
