/*
 * Turns a Value tree into indented JSON text, as one string or on standard output. append_value
 * picks the output by kind and calls append_array and append_object, which call it back one level
 * deeper, so the C++ stack grows with the nesting of the value. They share one TextChunks, and the
 * first byte is written only once the whole tree is formatted. float_text gives floats their text;
 * hex_quantity stands apart and serves callers that need an integer in hexadecimal.
 */
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/failure.hpp"
#include "core/json.hpp"

namespace vardel::json {
namespace {

/// The output text in large chunks: a document of hundreds of megabytes is built without ever
/// copying what is already written, and without a second full-size buffer during growth.
class TextChunks {
public:
    // Splits the text where a chunk fills up: with 3 bytes left, a 10-byte text puts 3 bytes there
    // and 7 into a new chunk. Empty text opens no chunk.
    void append(std::string_view text) {
        while (!text.empty()) {
            if (chunks_.empty() || chunks_.back().size() == CHUNK_SIZE) new_chunk();
            std::string& last = chunks_.back();
            const std::size_t n = std::min(text.size(), CHUNK_SIZE - last.size());
            last.append(text.data(), n);
            text.remove_prefix(n);
        }
    }
    void append(char c) {
        if (chunks_.empty() || chunks_.back().size() == CHUNK_SIZE) new_chunk();
        chunks_.back().push_back(c);
    }
    void indent(std::size_t level) {
        append('\n');
        for (std::size_t i = 0; i < level; ++i)
            append("  ");
    }
    const std::vector<std::string>& chunks() const { return chunks_; }

private:
    static constexpr std::size_t CHUNK_SIZE = std::size_t{4} << 20;

    void new_chunk() {
        chunks_.emplace_back();
        chunks_.back().reserve(CHUNK_SIZE);
    }

    std::vector<std::string> chunks_;
};

constexpr char HEX_DIGITS[] = "0123456789abcdef";

void append_unicode_escape(TextChunks& out, unsigned code) {
    const char escape[] = {'\\',
                           'u',
                           HEX_DIGITS[(code >> 12) & 0xf],
                           HEX_DIGITS[(code >> 8) & 0xf],
                           HEX_DIGITS[(code >> 4) & 0xf],
                           HEX_DIGITS[code & 0xf]};
    out.append(std::string_view(escape, sizeof escape));
}

/// Decodes one UTF-8 sequence at `text[i]`, advancing `i`. A malformed sequence yields U+FFFD
/// for its first byte; the reader and the YAML loader only let valid text through.
unsigned decode_utf8(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    const int length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
    // A lone continuation byte (0x80 to 0xbf) has length 1 here, and a sequence cut off by the end
    // of the text is caught before the loop reads past it.
    if (length == 1 || i + static_cast<std::size_t>(length) > text.size()) {
        ++i;
        return 0xfffd;
    }
    // Keeps the payload bits of the lead byte: for C3 A9 the mask is 0x1f, which leaves 3, and the
    // loop makes (3 << 6) | 0x29 = 0xe9.
    unsigned code = lead & (0x7fu >> length);
    for (int k = 1; k < length; ++k) {
        const unsigned next = byte(i + static_cast<std::size_t>(k));
        if ((next & 0xc0) != 0x80) {
            ++i;
            return 0xfffd;
        }
        code = (code << 6) | (next & 0x3f);
    }
    i += static_cast<std::size_t>(length);
    return code;
}

// DEL and every byte of a non-ASCII character count too, so the printed strings are pure ASCII.
bool needs_escape(unsigned char c) {
    return c < 0x20 || c == '"' || c == '\\' || c >= 0x7f;
}

void append_string(TextChunks& out, std::string_view text) {
    out.append('"');
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t run = i;
        while (run < text.size() && !needs_escape(static_cast<unsigned char>(text[run])))
            ++run;
        out.append(text.substr(i, run - i));
        i = run;
        if (i == text.size()) break;
        const char c = text[i];
        switch (c) {
            case '"':
                out.append("\\\"");
                ++i;
                continue;
            case '\\':
                out.append("\\\\");
                ++i;
                continue;
            case '\n':
                out.append("\\n");
                ++i;
                continue;
            case '\r':
                out.append("\\r");
                ++i;
                continue;
            case '\t':
                out.append("\\t");
                ++i;
                continue;
            case '\b':
                out.append("\\b");
                ++i;
                continue;
            case '\f':
                out.append("\\f");
                ++i;
                continue;
            default:
                break;
        }
        const unsigned code = decode_utf8(text, i);
        if (code > 0xffff) {
            // U+1F600 gives offset 0xf600, so the pair is 0xd800 + 0x3d = 0xd83d and 0xdc00 +
            // 0x200 = 0xde00.
            const unsigned offset = code - 0x10000;
            append_unicode_escape(out, 0xd800 + (offset >> 10));
            append_unicode_escape(out, 0xdc00 + (offset & 0x3ff));
        } else {
            append_unicode_escape(out, code);
        }
    }
    out.append('"');
}

void append_value(TextChunks& out, const Value& value, std::size_t level);

// `level` is that of the line holding the opening bracket; elements go one deeper and the closing
// bracket returns to it. The comma comes before each element but the first, so none trails.
void append_array(TextChunks& out, const Array& array, std::size_t level) {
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

void append_object(TextChunks& out, const Object& object, std::size_t level) {
    if (object.empty()) return out.append("{}");
    out.append('{');
    bool first = true;
    for (const Member& member : object) {
        if (!first) out.append(',');
        first = false;
        out.indent(level + 1);
        append_string(out, member.key.text);
        out.append(": ");
        append_value(out, member.value, level + 1);
    }
    out.indent(level);
    out.append('}');
}

void append_value(TextChunks& out, const Value& value, std::size_t level) {
    switch (value.kind()) {
        case Kind::null:
            return out.append("null");
        case Kind::boolean:
            return out.append(value.as_bool() ? "true" : "false");
        case Kind::integer:
            return out.append(value.as_integer().get_str(10));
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

TextChunks format_chunks(const Value& value) {
    TextChunks out;
    append_value(out, value, 0);
    return out;
}

// write may take only part of the text, so the loop goes on from the first byte not taken; a call
// interrupted before it wrote anything is repeated.
void write_all(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Failure(std::string("cannot write standard output: ") + std::strerror(errno));
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

const char* kind_name(Kind kind) {
    switch (kind) {
        case Kind::null:
            return "null";
        case Kind::boolean:
            return "a boolean";
        case Kind::integer:
            return "an integer";
        case Kind::floating:
            return "a floating-point number";
        case Kind::string:
            return "text";
        case Kind::array:
            return "a sequence";
        case Kind::object:
            return "a mapping";
    }
    return "a value";
}

}  // namespace

std::string float_text(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-Infinity" : "Infinity";
    if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";

    // Shortest digits that read back as d, in the form [-]d.ddde[+-]x.
    char buffer[64];
    // The longest result, such as -1.2345678901234567e-308, has 24 characters, so the buffer
    // cannot overflow and the error code is not needed.
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::scientific).ptr;
    const std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
    const std::size_t e_at = scientific.find('e');
    const bool negative = scientific[0] == '-';
    std::string digits;
    for (char c : scientific.substr(negative ? 1 : 0, e_at - (negative ? 1 : 0)))
        if (c != '.') digits += c;
    const int exponent = std::stoi(std::string(scientific.substr(e_at + 1)));

    std::string text = negative ? "-" : "";
    // Exponents from -4 to 15 print in plain notation: 0.0001 stays as it is and 1e15 becomes
    // 1000000000000000.0, while 0.00001 becomes 1e-05 and 1e16 becomes 1e+16.
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            text += "0.";
            // 0.00123 has digits 123 and exponent -3, so two zeros go between the point and the
            // digits.
            text.append(static_cast<std::size_t>(-exponent - 1), '0');
            text += digits;
        } else {
            const std::size_t point = static_cast<std::size_t>(exponent) + 1;
            // 1500 has digits 15 and exponent 3: they are padded to 1500, and the added .0 keeps
            // the text a float, since the reader takes digits alone as an integer.
            if (digits.size() < point) digits.append(point - digits.size(), '0');
            text.append(digits, 0, point);
            text += '.';
            text += digits.size() > point ? digits.substr(point) : "0";
        }
        return text;
    }
    text += digits[0];
    if (digits.size() > 1) {
        text += '.';
        text.append(digits, 1);
    }
    const int magnitude = exponent < 0 ? -exponent : exponent;
    text += exponent < 0 ? "e-" : "e+";
    if (magnitude < 10) text += '0';
    text += std::to_string(magnitude);
    return text;
}

// The sign goes before the prefix, hence the magnitude: -255 gives -0xff, and 0 gives 0x0.
std::string hex_quantity(const mpz_class& n) {
    const mpz_class magnitude = abs(n);
    return (sgn(n) < 0 ? "-0x" : "0x") + magnitude.get_str(16);
}

// Booleans count as 1 and 0; other kinds that are not integers throw, with `what` opening the
// message. Negative integers pass.
std::string hex_quantity(const Value& value, std::string_view what) {
    if (value.kind() == Kind::integer) return hex_quantity(value.as_integer());
    if (value.kind() == Kind::boolean) return value.as_bool() ? "0x1" : "0x0";
    throw Failure(std::string(what) + ": must be an integer, not " + kind_name(value.kind()));
}

std::string format_document(const Value& value) {
    const TextChunks chunks = format_chunks(value);
    std::string text;
    for (const std::string& chunk : chunks.chunks())
        text += chunk;
    return text;
}

// Writes chunk by chunk, without joining them into one string; a failure leaves the earlier chunks
// written.
void write_document(const Value& value) {
    const TextChunks text = format_chunks(value);
    for (const std::string& chunk : text.chunks())
        write_all(chunk);
    write_all("\n");
}

}  // namespace vardel::json
