// Progressive merkleisation (consensus-specs ssz/simple-serialize.md; EIP-7916 and EIP-7495):
// trees that grow by subtrees of 1, 4, 16, ... chunks instead of padding to a fixed limit, for
// lists without a limit and for containers whose fields keep their place in the tree across
// forks. ProgressiveList, ProgressiveBitlist and ProgressiveContainer serialise exactly as List,
// Bitlist and Container do, so only their roots are here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "core/failure.hpp"
#include "core/ssz/ssz.hpp"

namespace vardel::ssz {

/// merkleize_progressive(chunks, num_leaves=1): the zero chunk for no chunks, otherwise
/// hash(merkleize(chunks[:num_leaves], num_leaves),
///      merkleize_progressive(chunks[num_leaves:], num_leaves * 4)),
/// so chunk i keeps its generalized index whatever the number of chunks after it.
Root merkleize_progressive(std::span<const Root> chunks);

/// ProgressiveList[B] of a basic type B, from the list's serialisation and its element count:
/// mix_in_length(merkleize_progressive(pack(value)), len(value)). ProgressiveByteList is the
/// case of one-byte elements.
Root progressive_basic_list_root(std::span<const std::uint8_t> serialized, std::uint64_t length);
/// ProgressiveList[uint64].
Root progressive_uint64_list_root(std::span<const std::uint64_t> values);
/// ProgressiveList[C] of a composite type C, from the elements' roots:
/// mix_in_length(merkleize_progressive(element_roots), len(value)).
Root progressive_list_root(std::span<const Root> element_roots);
/// ProgressiveBitlist of `bit_count` bits packed in `packed` as a Bitvector packs them (bit i in
/// byte i / 8, bit i % 8; no delimiting bit): mix_in_length(merkleize_progressive(
/// pack_bits(value)), len(value)). Throws vardel::Failure when `packed` is not
/// (bit_count + 7) / 8 bytes or sets a bit past `bit_count`.
Root progressive_bitlist_root(std::span<const std::uint8_t> packed, std::uint64_t bit_count);

/// The active_fields of a ProgressiveContainer: for each position of its tree, 1 where a field
/// of the type sits (in field order) and 0 for a gap, the zero chunk a field of another version
/// of the type would fill. Built from the entries as the type writes them ({1, 0, 1}); a
/// configuration the rules make illegal (none or more than MAX_ENTRIES entries, an entry other
/// than 0 and 1, a last entry of 0) throws vardel::Failure, which makes a constant one fail to
/// compile.
class ActiveFields {
public:
    static constexpr std::size_t MAX_ENTRIES = 8 * CHUNK_SIZE;

    constexpr ActiveFields(std::initializer_list<int> entries)
        : ActiveFields(std::span<const int>(entries.begin(), entries.size())) {}

    constexpr explicit ActiveFields(std::span<const int> entries) {
        if (entries.empty() || entries.size() > MAX_ENTRIES)
            throw Failure("a progressive container's active_fields has " +
                          std::to_string(entries.size()) + " entries, not 1 to " +
                          std::to_string(MAX_ENTRIES));
        for (const int entry : entries) {
            if (entry != 0 && entry != 1)
                throw Failure("a progressive container's active_fields entry is " +
                              std::to_string(entry) + ", not 0 or 1");
            if (entry == 1) {
                packed_[size_ / 8] |= static_cast<std::uint8_t>(1U << (size_ % 8));
                ++field_count_;
            }
            ++size_;
        }
        if (!is_active(size_ - 1))
            throw Failure("a progressive container's active_fields ends in 0");
    }

    /// Positions in the tree: the chunks merkleize_progressive takes.
    [[nodiscard]] constexpr std::size_t size() const noexcept { return size_; }
    /// Entries of 1: the number of the type's fields.
    [[nodiscard]] constexpr std::size_t field_count() const noexcept { return field_count_; }
    [[nodiscard]] constexpr bool is_active(std::size_t position) const noexcept {
        return position < size_ && ((packed_[position / 8] >> (position % 8)) & 1U) != 0;
    }
    /// pack_bits(active_fields): one chunk, bit i in byte i / 8, bit i % 8, zero past the end.
    [[nodiscard]] constexpr const Root& packed() const noexcept { return packed_; }

private:
    Root packed_{};
    std::size_t size_ = 0;
    std::size_t field_count_ = 0;
};

/// mix_in_active_fields(root, active_fields) = hash(root, pack_bits(active_fields)).
Root mix_in_active_fields(const Root& root, const ActiveFields& active_fields);
/// ProgressiveContainer(active_fields), from its fields' roots in field order:
/// mix_in_active_fields(merkleize_progressive(chunks), active_fields), the chunks being the
/// fields' roots at the active positions and zero chunks in the gaps. Throws vardel::Failure
/// when the number of roots is not active_fields.field_count().
Root progressive_container_root(std::span<const Root> field_roots,
                                const ActiveFields& active_fields);

}  // namespace vardel::ssz
