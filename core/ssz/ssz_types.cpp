/*
 * Validates, writes, reads and hashes the basic types, byte lists and bit strings. For byte lists
 * and bit strings, size() also checks the value's length; their write() checks nothing, so size()
 * comes first and `out` must have that many bytes. read() rejects bytes that do not fit the type
 * by throwing through malformed(). root() hashes the packed content, and the lists mix in their
 * length, along the limited or the progressive tree according to `layout`.
 */
#include <bit>
#include <limits>
#include <string>

#include "core/failure.hpp"
#include "core/ssz/types.hpp"

namespace vardel::ssz {

void malformed(std::string_view what, std::string_view why) {
    throw Failure("not a valid SSZ " + std::string(what) + ": " + std::string(why));
}

// The fixed-size readers call this before they index `in`, so it must stay ahead of their first
// access.
void expect_size(std::span<const std::uint8_t> in, std::size_t size, std::string_view what) {
    if (in.size() != size)
        malformed(what, std::to_string(in.size()) + " bytes, not " + std::to_string(size));
}

void check_addressable(std::size_t size) {
    if (size > std::numeric_limits<std::uint32_t>::max())
        throw Failure("an SSZ container of " + std::to_string(size) +
                      " bytes is beyond what its 4-byte offsets can address");
}

void store_uint32(std::uint8_t* out, std::uint32_t value) noexcept {
    for (std::size_t i = 0; i < sizeof value; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t load_uint32(const std::uint8_t* in) noexcept {
    std::uint32_t value = 0;
    // Each byte is widened before the shift; left as an int, a high byte shifted by 24 could reach
    // the sign bit.
    for (std::size_t i = 0; i < sizeof value; ++i)
        value |= std::uint32_t{in[i]} << (8 * i);
    return value;
}

Uint8::Value Uint8::read(std::span<const std::uint8_t> in) const {
    expect_size(in, FIXED_SIZE, "uint8");
    return in[0];
}

Boolean::Value Boolean::read(std::span<const std::uint8_t> in) const {
    expect_size(in, FIXED_SIZE, "boolean");
    // Bytes from 2 to 255 are refused rather than read as true, so a boolean has a single encoding
    // per value.
    if (in[0] > 1) malformed("boolean", "the byte " + std::to_string(in[0]));
    return in[0] == 1;
}

void Uint64::write(const Value& value, std::uint8_t* out) const noexcept {
    for (std::size_t i = 0; i < FIXED_SIZE; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

Uint64::Value Uint64::read(std::span<const std::uint8_t> in) const {
    expect_size(in, FIXED_SIZE, "uint64");
    Value value = 0;
    // The widening to Value matters here too: shifts go up to 56, past the width of an int.
    for (std::size_t i = 0; i < FIXED_SIZE; ++i)
        value |= Value{in[i]} << (8 * i);
    return value;
}

void Uint256::write(const Value& value, std::uint8_t* out) const noexcept {
    std::copy(value.begin(), value.end(), out);
}

Uint256::Value Uint256::read(std::span<const std::uint8_t> in) const {
    expect_size(in, FIXED_SIZE, "uint256");
    Value value;
    std::copy(in.begin(), in.end(), value.begin());
    return value;
}

Root mix_in_active_fields(const Root& root, const std::vector<bool>& active) {
    // The bits must fit one chunk, 32 bytes of 8; a larger vector would write past the end of
    // `bits`.
    if (active.size() > 8 * CHUNK_SIZE)
        malformed("ProgressiveContainer", std::to_string(active.size()) + " fields, beyond 256");
    Root bits{};
    for (std::size_t i = 0; i < active.size(); ++i)
        if (active[i]) bits[i / 8] = static_cast<std::uint8_t>(bits[i / 8] | (1U << (i % 8)));
    return hash_pair(root, bits);
}

namespace {

Root progressive_root_of(std::span<const std::uint8_t> packed) {
    ProgressiveMerkleizer tree;
    for (const Root& chunk : pack(packed))
        tree.add(chunk);
    return tree.finish();
}

}  // namespace

std::size_t ByteList::size(const Value& value) const {
    if (layout == Layout::limited && value.size() > limit)
        malformed("ByteList", std::to_string(value.size()) + " bytes exceed the list's limit of " +
                                  std::to_string(limit));
    return value.size();
}

void ByteList::write(const Value& value, std::uint8_t* out) const noexcept {
    std::copy(value.begin(), value.end(), out);
}

Root ByteList::root(const Value& value) const {
    if (layout == Layout::progressive)
        return mix_in_length(progressive_root_of(value), value.size());
    return byte_list_root(value, limit);
}

ByteList::Value ByteList::read(std::span<const std::uint8_t> in) const {
    Value value(in.begin(), in.end());
    // Called only for its limit check, which throws; the size itself is not needed.
    size(value);
    return value;
}

namespace {

// Only sets bits and never clears them, so `out` must be zeroed beforehand: the write() methods
// fill it first and packed_bits() starts from a new vector.
void pack_bits(const std::vector<bool>& bits, std::uint8_t* out) noexcept {
    for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i]) out[i / 8] = static_cast<std::uint8_t>(out[i / 8] | (1U << (i % 8)));
}

Bytes packed_bits(const std::vector<bool>& bits) {
    Bytes packed((bits.size() + 7) / 8);
    pack_bits(bits, packed.data());
    return packed;
}

// The caller must make sure that `in` covers `count` bits, as nothing is checked here.
std::vector<bool> unpack_bits(std::span<const std::uint8_t> in, std::size_t count) {
    std::vector<bool> bits(count);
    for (std::size_t i = 0; i < count; ++i)
        bits[i] = ((in[i / 8] >> (i % 8)) & 1U) != 0;
    return bits;
}

}  // namespace

std::size_t Bitvector::size(const Value& value) const {
    if (value.size() != length)
        malformed("Bitvector",
                  std::to_string(value.size()) + " bits, not " + std::to_string(length));
    return fixed_size();
}

void Bitvector::write(const Value& value, std::uint8_t* out) const noexcept {
    std::fill_n(out, fixed_size(), 0);
    pack_bits(value, out);
}

Bitvector::Value Bitvector::read(std::span<const std::uint8_t> in) const {
    expect_size(in, fixed_size(), "Bitvector");
    // A length that is not a multiple of 8 means at least one byte, so back() is valid after
    // expect_size. For 12 bits, the second byte shifted right by 4 must be 0.
    if (length % 8 != 0 && (in.back() >> (length % 8)) != 0)
        malformed("Bitvector", "bits set beyond its length");
    return unpack_bits(in, length);
}

Root Bitvector::root(const Value& value) const {
    // Without this check, a value of another length would be hashed as if it had `length` bits.
    size(value);
    return bitvector_root(packed_bits(value), length);
}

std::size_t Bitlist::size(const Value& value) const {
    if (layout == Layout::limited && value.size() > limit)
        malformed("Bitlist", std::to_string(value.size()) + " bits exceed the list's limit of " +
                                 std::to_string(limit));
    // The delimiting bit needs a place of its own, so whole bytes of bits take one more: 7 bits
    // fit in 1 byte, 8 bits take 2, and an empty list takes 1.
    return value.size() / 8 + 1;
}

void Bitlist::write(const Value& value, std::uint8_t* out) const noexcept {
    std::fill_n(out, value.size() / 8 + 1, 0);
    pack_bits(value, out);
    // The delimiter goes just after the last bit: for 10 bits it is bit 2 of out[1].
    out[value.size() / 8] =
        static_cast<std::uint8_t>(out[value.size() / 8] | (1U << (value.size() % 8)));
}

Bitlist::Value Bitlist::read(std::span<const std::uint8_t> in) const {
    // The empty test must come first, since back() needs an element. A last byte of 0 has no
    // highest set bit to mark the end.
    if (in.empty() || in.back() == 0) malformed("Bitlist", "no delimiting bit");
    // The highest set bit of the last byte is the delimiter, and the bits below it are data. For
    // the bytes ff 05 this gives 8 + 3 - 1 = 10 bits.
    const std::size_t count =
        (in.size() - 1) * 8 + static_cast<std::size_t>(std::bit_width(in.back())) - 1;
    Value value = unpack_bits(in, count);
    size(value);
    return value;
}

// Hashes the bits without the delimiter; the length mixed in is what tells apart lists that differ
// only in trailing zeros. The limited tree turns its limit from bits into chunks: 2048 bits are
// 256 bytes, so 8 chunks.
Root Bitlist::root(const Value& value) const {
    size(value);
    if (layout == Layout::progressive)
        return mix_in_length(progressive_root_of(packed_bits(value)), value.size());
    return mix_in_length(merkleize(pack(packed_bits(value)), chunk_count((limit + 7) / 8)),
                         value.size());
}

}  // namespace vardel::ssz
