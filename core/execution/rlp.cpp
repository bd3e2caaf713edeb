/*
 * Builds RLP encodings by putting a length prefix in front of raw bytes or of items already
 * encoded. List and long string prefixes come from prefix_before, which writes backwards from the
 * point where the payload starts. Nested lists are built from the inside out, because a prefix
 * needs the final length of its items.
 */
#include "core/execution/rlp.hpp"

#include <array>

namespace vardel::execution::rlp {
namespace {

constexpr unsigned char LONG_STRING = 0xb7;
constexpr unsigned char SHORT_LIST = 0xc0;
constexpr unsigned char LONG_LIST = 0xf7;

/// Writes the prefix of a payload of `length` bytes into the bytes right before `end`, and
/// returns where it begins: one byte up to 55 bytes, else a byte that counts the length's own
/// bytes, then the length.
char* prefix_before(char* end, std::size_t length, unsigned char short_base,
                    unsigned char long_base) noexcept {
    if (length <= SHORT_LIMIT) {
        *--end = static_cast<char>(short_base + length);
        return end;
    }
    // The low byte of the length is written first, at the highest address, so the length reads
    // big-endian. A list of 1024 bytes (0x0400) gets count 2 and the prefix f9 04 00.
    unsigned char count = 0;
    for (std::size_t n = length; n != 0; n >>= 8U, ++count)
        *--end = static_cast<char>(n & 0xFFU);
    *--end = static_cast<char>(long_base + count);
    return end;
}

void append_prefix(Bytes& out, std::size_t length, unsigned char short_base,
                   unsigned char long_base) {
    std::array<char, MAX_LIST_PREFIX> prefix;
    char* const end = prefix.data() + prefix.size();
    const char* const first = prefix_before(end, length, short_base, long_base);
    out.append(first, static_cast<std::size_t>(end - first));
}

}  // namespace

Bytes integer_bytes(std::uint64_t n) {
    Bytes bytes;
    for (int shift = 56; shift >= 0; shift -= 8) {
        const auto byte = static_cast<char>((n >> shift) & 0xFF);
        // Zero bytes are dropped only ahead of the first non-zero one: 1024 gives 04 00, and 0
        // gives nothing.
        if (!bytes.empty() || byte != 0) bytes += byte;
    }
    return bytes;
}

void append_long_bytes(Bytes& out, std::string_view bytes) {
    append_prefix(out, bytes.size(), SHORT_STRING, LONG_STRING);
    out += bytes;
}

Bytes encode_bytes(std::string_view bytes) {
    Bytes out;
    out.reserve(bytes.size() + 9);
    append_bytes(out, bytes);
    return out;
}

Bytes encode_integer(std::uint64_t n) {
    return encode_bytes(integer_bytes(n));
}

Bytes encode_list(std::string_view payload) {
    Bytes out;
    out.reserve(payload.size() + 9);
    append_prefix(out, payload.size(), SHORT_LIST, LONG_LIST);
    out += payload;
    return out;
}

void close_list(Bytes& out, std::size_t start) {
    Bytes prefix;
    // With start 3 and 10 bytes in out, the length is 7 and c7 goes in at 3. start must not exceed
    // the size, or the subtraction wraps.
    append_prefix(prefix, out.size() - start, SHORT_LIST, LONG_LIST);
    out.insert(start, prefix);
}

char* put_list_prefix(char* items, std::size_t length) noexcept {
    return prefix_before(items, length, SHORT_LIST, LONG_LIST);
}

Bytes list(std::initializer_list<std::string_view> encoded_items) {
    Bytes payload;
    for (const std::string_view item : encoded_items)
        payload += item;
    // Without items the payload is empty and the result is the single byte c0.
    return encode_list(payload);
}

}  // namespace vardel::execution::rlp
