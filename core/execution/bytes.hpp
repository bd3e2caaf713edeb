// Byte strings and their hexadecimal text.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/crypto/keccak.hpp"
#include "core/text/hex.hpp"

namespace vardel::execution {

/// A byte string. std::string keeps short values (most quantities) inline and concatenates
/// cheaply, which is most of what RLP encoding does; values of 20 or 32 bytes are not short.
using Bytes = std::string;

/// A Keccak-256 hash or a storage slot: a fixed-size value held inline, where a Bytes of 32
/// bytes would be on the heap.
using Hash32 = crypto::Hash256;

using crypto::Address;

/// A fixed-size value (a hash, an address) as a key to sort by: its first eight bytes as a
/// number, then the whole. The number decides nearly every comparison of hashes, where comparing
/// whole values would call memcmp for each.
template <std::size_t N>
std::pair<std::uint64_t, const std::array<std::uint8_t, N>&> sort_key(
    const std::array<std::uint8_t, N>& value) noexcept {
    static_assert(N >= 8);
    std::uint64_t head = 0;
    std::memcpy(&head, value.data(), sizeof head);
    if constexpr (std::endian::native == std::endian::little) head = __builtin_bswap64(head);
    return {head, value};
}

/// The bytes of a fixed-size value as a byte string.
inline std::string_view byte_view(std::span<const std::uint8_t> bytes) noexcept {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

/// "0x" and two lowercase hex digits per byte ("0x" for no bytes).
using vardel::hex_text;

/// "0x" and the lowercase hex digits of a big-endian quantity without leading zeros; "0x0" for
/// zero (the empty string of bytes).
std::string quantity_text(std::string_view minimal_bytes);

/// `bytes` without its leading zero bytes, as a view of them: a big-endian quantity as RLP
/// holds it.
std::string_view without_leading_zeros(std::string_view bytes) noexcept;

/// The number that `big_endian` (at most eight bytes) holds.
std::uint64_t word_of(std::string_view big_endian) noexcept;

/// The bytes that `digits` (hex digits only, no prefix) spell, left-padded with a zero nibble when
/// their count is odd. Returns false, leaving `out` unspecified, at the first non-hex character.
bool decode_hex(std::string_view digits, Bytes& out);

}  // namespace vardel::execution
