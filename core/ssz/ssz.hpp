// SimpleSerialize as the consensus layer defines it: hash tree roots (SHA-256 Merkle trees of
// 32-byte chunks, lists with their length mixed in). The types themselves, their encoding and
// the declaration of containers are in core/ssz/types.hpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vardel::ssz {

constexpr std::size_t CHUNK_SIZE = 32;
/// A 32-byte chunk: a hash tree root, or a leaf of one.
using Root = std::array<std::uint8_t, CHUNK_SIZE>;
using Bytes = std::vector<std::uint8_t>;

/// The limits of SSZ types are powers of two up to 2^64 chunks, so trees are at most this deep.
constexpr std::size_t MAX_DEPTH = 64;

/// SHA-256 of the two chunks side by side: a node of every tree.
Root hash_pair(const Root& left, const Root& right);
/// The root of a tree of `depth` levels whose leaves are all zero chunks (depth <= MAX_DEPTH).
const Root& zero_root(std::size_t depth);

/// The root of `chunks` padded with zero chunks to the next power of two of `limit` (which is
/// at least chunks.size()); with a limit of 0 or 1, the one chunk or the zero chunk.
Root merkleize(std::span<const Root> chunks, std::uint64_t limit);
/// The root of a list: `root` hashed with its length as a little-endian 256-bit number.
Root mix_in_length(const Root& root, std::uint64_t length);
/// The chunks of a packed serialisation, the last one padded with zeros.
std::vector<Root> pack(std::span<const std::uint8_t> serialized);

/// Number of chunks of `bytes` bytes packed.
constexpr std::uint64_t chunk_count(std::uint64_t bytes) noexcept {
    return (bytes + CHUNK_SIZE - 1) / CHUNK_SIZE;
}

Root uint64_root(std::uint64_t value);
/// ByteVector[N] with N = bytes.size(), and fixed-size byte arrays such as Bytes32.
Root byte_vector_root(std::span<const std::uint8_t> bytes);
/// ByteList[max_length].
Root byte_list_root(std::span<const std::uint8_t> bytes, std::uint64_t max_length);
/// Vector[uint64, N] with N = values.size().
Root uint64_vector_root(std::span<const std::uint64_t> values);
/// List[uint64, limit].
Root uint64_list_root(std::span<const std::uint64_t> values, std::uint64_t limit);
/// Bitvector[bit_count], its bits serialised in `packed` (bit i in byte i / 8, bit i % 8).
Root bitvector_root(std::span<const std::uint8_t> packed, std::uint64_t bit_count);
/// Vector[T, N] of composite elements, from the elements' roots.
Root vector_root(std::span<const Root> element_roots);
/// List[T, limit] of composite elements, from the elements' roots.
Root list_root(std::span<const Root> element_roots, std::uint64_t limit);
/// A container, from its fields' roots in field order.
Root container_root(std::span<const Root> field_roots);

/// A Merkle tree built as its leaves come: it keeps one pending root per level, so that the
/// root of a million chunks takes no more memory than that of two.
class Merkleizer {
public:
    void add(const Root& chunk);
    /// The root of the chunks added, padded with zero chunks to the next power of two of
    /// `limit`. Throws vardel::Failure when more chunks were added than the limit allows.
    Root finish(std::uint64_t limit) const;

private:
    std::array<Root, MAX_DEPTH + 1> pending_{};  ///< by level: a full subtree's root
    std::uint64_t count_ = 0;
};

/// The progressive Merkle tree of EIP-7916 (merkleize_progressive), built as its leaves come:
/// subtrees of 1, 4, 16 ... chunks, each a full binary tree, hung right-recursively from a chain
/// that ends in a zero chunk. A list that grows keeps the roots of its first elements' subtrees.
class ProgressiveMerkleizer {
public:
    void add(const Root& chunk);
    Root finish() const;

private:
    std::vector<Root> full_;  ///< the roots of the filled subtrees, in order
    Merkleizer current_;
    std::uint64_t in_current_ = 0;
    std::uint64_t capacity_ = 1;
};

/// Throws vardel::Failure for a serialisation of `size` bytes, beyond what 4-byte offsets can
/// address.
void check_addressable(std::size_t size);

/// Bytes a variable-size field's offset takes in a container's fixed part.
constexpr std::size_t OFFSET_SIZE = 4;

}  // namespace vardel::ssz
