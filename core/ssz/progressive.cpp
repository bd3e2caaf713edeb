#include "core/ssz/progressive.hpp"

#include <algorithm>
#include <numeric>
#include <vector>

namespace vardel::ssz {
namespace {

/// The first subtree holds one chunk and each next one this many times as many.
constexpr std::uint64_t SUBTREE_GROWTH = 4;

}  // namespace

Root merkleize_progressive(std::span<const Root> chunks) {
    // The right spine is hashed from its far end, so the subtrees' roots are gathered first.
    std::vector<Root> subtree_roots;
    std::uint64_t subtree_size = 1;
    for (std::size_t start = 0; start < chunks.size();
         start += subtree_size, subtree_size *= SUBTREE_GROWTH) {
        const std::size_t taken = std::min<std::uint64_t>(subtree_size, chunks.size() - start);
        subtree_roots.push_back(merkleize(chunks.subspan(start, taken), subtree_size));
    }
    return std::accumulate(
        subtree_roots.rbegin(), subtree_roots.rend(), Root{},
        [](const Root& right, const Root& subtree) { return hash_pair(subtree, right); });
}

Root progressive_basic_list_root(std::span<const std::uint8_t> serialized, std::uint64_t length) {
    return mix_in_length(merkleize_progressive(pack(serialized)), length);
}

Root progressive_uint64_list_root(std::span<const std::uint64_t> values) {
    Bytes serialized;
    serialized.reserve(values.size() * sizeof(std::uint64_t));
    for (const std::uint64_t value : values)
        put_uint64(serialized, value);
    return progressive_basic_list_root(serialized, values.size());
}

Root progressive_list_root(std::span<const Root> element_roots) {
    return mix_in_length(merkleize_progressive(element_roots), element_roots.size());
}

Root progressive_bitlist_root(std::span<const std::uint8_t> packed, std::uint64_t bit_count) {
    if (packed.size() != (bit_count + 7) / 8)
        throw Failure("a progressive bitlist of " + std::to_string(bit_count) + " bits packed in " +
                      std::to_string(packed.size()) + " bytes");
    if (bit_count % 8 != 0 && (packed.back() >> (bit_count % 8)) != 0)
        throw Failure("a progressive bitlist of " + std::to_string(bit_count) +
                      " bits sets a bit past its length");
    return mix_in_length(merkleize_progressive(pack(packed)), bit_count);
}

Root mix_in_active_fields(const Root& root, const ActiveFields& active_fields) {
    return hash_pair(root, active_fields.packed());
}

Root progressive_container_root(std::span<const Root> field_roots,
                                const ActiveFields& active_fields) {
    if (field_roots.size() != active_fields.field_count())
        throw Failure("a progressive container of " + std::to_string(active_fields.field_count()) +
                      " fields given " + std::to_string(field_roots.size()) + " field roots");
    std::vector<Root> chunks(active_fields.size());
    auto field = field_roots.begin();
    for (std::size_t position = 0; position < chunks.size(); ++position)
        if (active_fields.is_active(position)) chunks[position] = *field++;
    return mix_in_active_fields(merkleize_progressive(chunks), active_fields);
}

}  // namespace vardel::ssz
