#include "hash/trie.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "hash/digest.hpp"
#include "hash/rlp.hpp"

namespace vardel::hash {
namespace {

constexpr std::size_t BRANCH_WIDTH = 16;
/// A node whose encoding is shorter than a hash is embedded in its parent instead of hashed.
constexpr std::size_t HASH_SIZE = 32;
constexpr std::size_t HEAD_BYTES = 8;

std::size_t nibble_count(const Bytes& key) noexcept {
    return 2 * key.size();
}

unsigned nibble(const Bytes& key, std::size_t index) noexcept {
    const auto byte = static_cast<unsigned char>(key[index / 2]);
    return index % 2 == 0 ? byte >> 4 : byte & 0xFU;
}

/// Hex-prefix encoding of the nibbles [from, to) of `key`: a flag nibble (leaf or extension, odd
/// or even length), a padding nibble when even, then the nibbles in pairs.
Bytes path_of(const Bytes& key, std::size_t from, std::size_t to, bool leaf) {
    const std::size_t count = to - from;
    const unsigned flag = (leaf ? 2U : 0U) + static_cast<unsigned>(count % 2);
    Bytes path;
    path.reserve(count / 2 + 1);
    std::size_t i = from;
    if (count % 2 == 1) {
        path += static_cast<char>((flag << 4) | nibble(key, i++));
    } else {
        path += static_cast<char>(flag << 4);
    }
    for (; i < to; i += 2)
        path += static_cast<char>((nibble(key, i) << 4) | nibble(key, i + 1));
    return path;
}

class TrieEncoder {
public:
    explicit TrieEncoder(std::span<const TrieEntry> sorted) : entries_(sorted) {}

    /// The encoding of the node that holds entries [lo, hi), all of which share their first
    /// `depth` nibbles.
    Bytes node(std::size_t lo, std::size_t hi, std::size_t depth) const {
        const Bytes& first = entries_[lo].key;
        Bytes payload;
        if (hi - lo == 1) {
            const Bytes& value = entries_[lo].value;
            payload.reserve(first.size() + value.size() + 8);
            rlp::append_bytes(payload, path_of(first, depth, nibble_count(first), true));
            rlp::append_bytes(payload, value);
            return rlp::encode_list(payload);
        }
        // Sorted keys: what the first and the last share, all share.
        const Bytes& last = entries_[hi - 1].key;
        const std::size_t end = std::min(nibble_count(first), nibble_count(last));
        std::size_t shared = depth;
        while (shared < end && nibble(first, shared) == nibble(last, shared))
            ++shared;
        if (shared == depth) return branch(lo, hi, depth);
        rlp::append_bytes(payload, path_of(first, depth, shared, false));
        append_reference(payload, branch(lo, hi, shared));
        return rlp::encode_list(payload);
    }

private:
    /// Entries [lo, hi) part at nibble `depth`; a key that ends there is the branch's value.
    Bytes branch(std::size_t lo, std::size_t hi, std::size_t depth) const {
        Bytes payload;
        payload.reserve(BRANCH_WIDTH * (HASH_SIZE + 1) + 1);
        std::string_view value;
        std::size_t i = lo;
        if (nibble_count(entries_[i].key) == depth) value = entries_[i++].value;
        for (unsigned digit = 0; digit < BRANCH_WIDTH; ++digit) {
            std::size_t j = i;
            while (j < hi && nibble(entries_[j].key, depth) == digit)
                ++j;
            if (j > i) {
                append_reference(payload, node(i, j, depth + 1));
            } else {
                rlp::append_bytes(payload, {});
            }
            i = j;
        }
        rlp::append_bytes(payload, value);
        return rlp::encode_list(payload);
    }

    /// A child in its parent: embedded when its encoding is shorter than a hash, else hashed.
    static void append_reference(Bytes& payload, const Bytes& encoded) {
        if (encoded.size() < HASH_SIZE) {
            payload += encoded;
        } else {
            rlp::append_bytes(payload, keccak_256(encoded));
        }
    }

    std::span<const TrieEntry> entries_;
};

}  // namespace

const Bytes& empty_trie_root() {
    static const Bytes root = keccak_256(rlp::encode_bytes({}));
    return root;
}

Bytes trie_root(std::vector<TrieEntry> entries) {
    if (entries.empty()) return empty_trie_root();
    // Keys are mostly hashes: their first eight bytes order them, and the keys held elsewhere are
    // only compared whole when those are equal.
    struct Placed {
        std::uint64_t head;
        std::size_t index;
    };
    std::vector<Placed> order;
    order.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::uint64_t head = 0;
        const Bytes& key = entries[i].key;
        for (std::size_t b = 0; b < HEAD_BYTES; ++b)
            head = (head << 8) | (b < key.size() ? static_cast<unsigned char>(key[b]) : 0U);
        order.push_back({head, i});
    }
    const auto before = [&](const Placed& a, const Placed& b) {
        if (a.head != b.head) return a.head < b.head;
        return entries[a.index].key < entries[b.index].key;
    };
    std::ranges::stable_sort(order, before);
    const auto repeated = std::ranges::adjacent_find(order, [&](const Placed& a, const Placed& b) {
        return a.head == b.head && entries[a.index].key == entries[b.index].key;
    });
    if (repeated != order.end())
        throw std::invalid_argument("trie key " + hex_text(entries[repeated->index].key) +
                                    " given twice");
    std::vector<TrieEntry> sorted;
    sorted.reserve(entries.size());
    for (const Placed& place : order)
        sorted.push_back(std::move(entries[place.index]));
    return keccak_256(TrieEncoder(sorted).node(0, sorted.size(), 0));
}

}  // namespace vardel::hash
