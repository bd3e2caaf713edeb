// Recursive Length Prefix encoding, the serialisation of Ethereum's accounts, trie nodes and
// block headers. Only encoding: nothing here reads RLP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "core/execution/bytes.hpp"

namespace vardel::execution::rlp {

/// The big-endian bytes of `n` without leading zeros: the empty string for 0. This is how RLP,
/// and every quantity in this program, holds an integer.
Bytes integer_bytes(std::uint64_t n);

/// The encoding of a byte string.
Bytes encode_bytes(std::string_view bytes);

/// The first byte of a string's encoding (a string of up to SHORT_LIMIT bytes adds its length).
inline constexpr unsigned char SHORT_STRING = 0x80;
/// The longest payload whose length fits the first byte of its encoding.
inline constexpr std::size_t SHORT_LIMIT = 55;

/// Appends the encoding of a byte string of more than 55 bytes (see append_bytes).
void append_long_bytes(Bytes& out, std::string_view bytes);

/// Appends the encoding of a byte string to `out`, for building a list's payload in place.
/// Inline: trie nodes append millions of short items (most of them empty), where a call of
/// its own would cost more than the item.
inline void append_bytes(Bytes& out, std::string_view bytes) {
    // A single byte below 0x80 is its own encoding.
    if (bytes.size() == 1 && static_cast<unsigned char>(bytes[0]) < SHORT_STRING) {
        out += bytes[0];
    } else if (bytes.size() <= SHORT_LIMIT) {
        out += static_cast<char>(SHORT_STRING + bytes.size());
        out.append(bytes);
    } else {
        append_long_bytes(out, bytes);
    }
}

/// The encoding of an integer: the encoding of its integer_bytes.
Bytes encode_integer(std::uint64_t n);

/// The encoding of a list whose items, each already encoded, are concatenated in `payload`.
Bytes encode_list(std::string_view payload);

/// Puts the list prefix in front of the items that `out` holds from `start` on, making them
/// the encoding of one list.
void close_list(Bytes& out, std::size_t start);

/// The most bytes a list prefix takes: a byte that counts the length's bytes, then up to eight.
inline constexpr std::size_t MAX_LIST_PREFIX = 9;

/// Writes the prefix of a list whose `length` bytes of items start at `items` into the bytes
/// right before them (at most MAX_LIST_PREFIX), and returns where the prefix, and so the list's
/// encoding, begins: for encoders that leave room for a prefix rather than move the items.
char* put_list_prefix(char* items, std::size_t length) noexcept;

/// The encoding of a list of already encoded items.
Bytes list(std::initializer_list<std::string_view> encoded_items);

}  // namespace vardel::execution::rlp
