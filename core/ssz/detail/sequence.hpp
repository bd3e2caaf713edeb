// The elements of a vector or list in a row: fixed-size ones back to back, variable-size ones
// after a table of their offsets; basic ones packed into chunks for the root, composite ones by
// their own roots. Shared by Vector and List (core/ssz/types.hpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vardel::ssz::detail {

template <typename E>
std::size_t sequence_size(const E& element, const std::vector<typename E::Value>& values) {
    if constexpr (E::BASIC) {
        return values.size() * E::FIXED_SIZE;
    } else {
        std::size_t size = element.is_fixed_size() ? 0 : values.size() * OFFSET_SIZE;
        for (const auto& value : values)
            size += element.size(value);
        return size;
    }
}

template <typename E>
void sequence_write(const E& element, const std::vector<typename E::Value>& values,
                    std::uint8_t* out) {
    if (element.is_fixed_size()) {
        for (const auto& value : values) {
            element.write(value, out);
            out += element.size(value);
        }
        return;
    }
    std::uint8_t* offsets = out;
    std::uint8_t* variable = out + values.size() * OFFSET_SIZE;
    for (const auto& value : values) {
        store_uint32(offsets, static_cast<std::uint32_t>(variable - out));
        offsets += OFFSET_SIZE;
        element.write(value, variable);
        variable += element.size(value);
    }
}

template <typename E>
std::vector<typename E::Value> sequence_read(const E& element, std::span<const std::uint8_t> in,
                                             std::string_view what) {
    std::vector<typename E::Value> values;
    if (element.is_fixed_size()) {
        const std::size_t size = element.fixed_size();
        if (size == 0 || in.size() % size != 0)
            malformed(what, std::to_string(in.size()) + " bytes are no whole number of " +
                                std::to_string(size) + "-byte elements");
        values.reserve(in.size() / size);
        for (std::size_t at = 0; at < in.size(); at += size)
            values.push_back(element.read(in.subspan(at, size)));
        return values;
    }
    if (in.empty()) return values;
    if (in.size() < OFFSET_SIZE) malformed(what, "the first offset is cut short");
    const std::uint32_t first = load_uint32(in.data());
    if (first % OFFSET_SIZE != 0 || first == 0 || first > in.size())
        malformed(what, "the first offset " + std::to_string(first) + " is out of place");
    const std::size_t count = first / OFFSET_SIZE;
    values.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t begin = load_uint32(in.data() + i * OFFSET_SIZE);
        const std::size_t end =
            i + 1 < count ? load_uint32(in.data() + (i + 1) * OFFSET_SIZE) : in.size();
        if (begin > end || end > in.size())
            malformed(what, "the offsets of element " + std::to_string(i) + " are out of order");
        values.push_back(element.read(in.subspan(begin, end - begin)));
    }
    return values;
}

/// Feeds the chunks of the elements to `tree` (a Merkleizer or a ProgressiveMerkleizer): basic
/// elements packed, composite ones by their roots. Built as the elements come, so that no copy of
/// their chunks is made.
template <typename E, typename Tree>
void sequence_chunks(const E& element, const std::vector<typename E::Value>& values, Tree& tree) {
    if constexpr (E::BASIC) {
        Root chunk{};
        std::size_t filled = 0;
        for (const auto& value : values) {
            element.write(value, chunk.data() + filled);
            filled += E::FIXED_SIZE;
            if (filled == CHUNK_SIZE) {
                tree.add(chunk);
                chunk = Root{};
                filled = 0;
            }
        }
        if (filled != 0) tree.add(chunk);
    } else {
        for (const auto& value : values)
            tree.add(element.root(value));
    }
}

/// The Merkle root of the elements, padded to `limit` elements (a vector's length or a list's
/// limit), before a list's length is mixed in.
template <typename E>
Root sequence_merkle_root(const E& element, const std::vector<typename E::Value>& values,
                          std::uint64_t limit) {
    Merkleizer tree;
    sequence_chunks(element, values, tree);
    if constexpr (E::BASIC)
        return tree.finish(chunk_count(limit * E::FIXED_SIZE));
    else
        return tree.finish(limit);
}

}  // namespace vardel::ssz::detail
