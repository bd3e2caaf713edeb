/*
 * Computes the roots of progressive lists, bitlists and containers from data the caller already
 * holds as bytes, integers or roots. The list functions reduce their input to 32-byte chunks, run
 * them through a ProgressiveMerkleizer and hash the result with a length. The container function
 * first spreads its field roots over the tree's positions and hashes the result with the
 * active-field bits instead.
 */
#include "core/ssz/progressive.hpp"

#include <vector>

#include "core/ssz/types.hpp"

namespace vardel::ssz {
Root merkleize_progressive(std::span<const Root> chunks) {
    ProgressiveMerkleizer tree;
    for (const Root& chunk : chunks)
        tree.add(chunk);
    return tree.finish();
}

Root progressive_basic_list_root(std::span<const std::uint8_t> serialized, std::uint64_t length) {
    // `length` counts elements, not bytes or chunks, and is not compared with `serialized`.
    return mix_in_length(merkleize_progressive(pack(serialized)), length);
}

Root progressive_uint64_list_root(std::span<const std::uint64_t> values) {
    Bytes serialized(values.size() * Uint64::FIXED_SIZE);
    for (std::size_t i = 0; i < values.size(); ++i)
        Uint64{}.write(values[i], serialized.data() + i * Uint64::FIXED_SIZE);
    return progressive_basic_list_root(serialized, values.size());
}

Root progressive_list_root(std::span<const Root> element_roots) {
    return mix_in_length(merkleize_progressive(element_roots), element_roots.size());
}

Root progressive_bitlist_root(std::span<const std::uint8_t> packed, std::uint64_t bit_count) {
    if (packed.size() != (bit_count + 7) / 8)
        throw Failure("a progressive bitlist of " + std::to_string(bit_count) + " bits packed in " +
                      std::to_string(packed.size()) + " bytes");
    // The size check above makes back() valid here. With 10 bits in 2 bytes, packed[1] >> 2 must
    // be 0.
    if (bit_count % 8 != 0 && (packed.back() >> (bit_count % 8)) != 0)
        throw Failure("a progressive bitlist of " + std::to_string(bit_count) +
                      " bits sets a bit past its length");
    return mix_in_length(merkleize_progressive(pack(packed)), bit_count);
}

Root mix_in_active_fields(const Root& root, const ActiveFields& active_fields) {
    std::vector<bool> active(active_fields.size());
    for (std::size_t position = 0; position < active.size(); ++position)
        active[position] = active_fields.is_active(position);
    return mix_in_active_fields(root, active);
}

Root progressive_container_root(std::span<const Root> field_roots,
                                const ActiveFields& active_fields) {
    if (field_roots.size() != active_fields.field_count())
        throw Failure("a progressive container of " + std::to_string(active_fields.field_count()) +
                      " fields given " + std::to_string(field_roots.size()) + " field roots");
    // The chunks start as zeros, so a gap needs no step of its own: {1, 0, 1} with roots A and B
    // gives A, zero, B. The count check above keeps `field` within field_roots.
    std::vector<Root> chunks(active_fields.size());
    auto field = field_roots.begin();
    for (std::size_t position = 0; position < chunks.size(); ++position)
        if (active_fields.is_active(position)) chunks[position] = *field++;
    return mix_in_active_fields(merkleize_progressive(chunks), active_fields);
}

}  // namespace vardel::ssz
