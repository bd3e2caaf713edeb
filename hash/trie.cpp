#include "hash/trie.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "hash/digest.hpp"
#include "hash/repeats.hpp"
#include "hash/rlp.hpp"

namespace vardel::hash {
namespace {

constexpr std::size_t BRANCH_WIDTH = 16;
/// A node whose encoding is shorter than a hash is embedded in its parent instead of hashed.
constexpr std::size_t HASH_SIZE = 32;

std::size_t nibble_count(std::string_view key) noexcept {
    return 2 * key.size();
}

unsigned nibble(std::string_view key, std::size_t index) noexcept {
    const auto byte = static_cast<unsigned char>(key[index / 2]);
    return index % 2 == 0 ? byte >> 4 : byte & 0xFU;
}

/// Appends the RLP of the hex-prefix encoding of the nibbles [from, to) of `key`: a flag nibble
/// (leaf or extension, odd or even length), a padding nibble when even, then the nibbles in pairs.
void append_path(Bytes& out, std::string_view key, std::size_t from, std::size_t to, bool leaf) {
    const std::size_t count = to - from;
    const unsigned flag = (leaf ? 2U : 0U) + static_cast<unsigned>(count % 2);
    // A short key's path is built on the stack; a long one (keys of any length are allowed) on
    // the heap.
    std::array<char, 2 * HASH_SIZE> inline_path;
    Bytes long_path;
    char* path = inline_path.data();
    if (count / 2 + 1 > inline_path.size()) {
        long_path.resize(count / 2 + 1);
        path = long_path.data();
    }
    std::size_t length = 0;
    std::size_t i = from;
    if (count % 2 == 1) {
        path[length++] = static_cast<char>((flag << 4) | nibble(key, i++));
    } else {
        path[length++] = static_cast<char>(flag << 4);
    }
    for (; i < to; i += 2)
        path[length++] = static_cast<char>((nibble(key, i) << 4) | nibble(key, i + 1));
    rlp::append_bytes(out, std::string_view(path, length));
}

/// Encodes every node into one buffer: a node's items are appended after the place where its
/// list prefix goes, and the prefix is put in front once their length is known. A child of 32
/// bytes or more is then replaced by its hash where it stands.
class TrieEncoder {
public:
    explicit TrieEncoder(std::span<const TrieEntry> sorted) : entries_(sorted) {}

    /// Appends to `out` the encoding of the node that holds entries [lo, hi), all of which
    /// share their first `depth` nibbles.
    void node(Bytes& out, std::size_t lo, std::size_t hi, std::size_t depth) const {
        const std::string_view first = entries_[lo].key;
        const std::size_t start = out.size();
        if (hi - lo == 1) {
            append_path(out, first, depth, nibble_count(first), true);
            rlp::append_bytes(out, entries_[lo].value);
            rlp::close_list(out, start);
            return;
        }
        // Sorted keys: what the first and the last share, all share.
        const std::string_view last = entries_[hi - 1].key;
        const std::size_t end = std::min(nibble_count(first), nibble_count(last));
        std::size_t shared = depth;
        while (shared < end && nibble(first, shared) == nibble(last, shared))
            ++shared;
        if (shared == depth) {
            branch(out, lo, hi, depth);
            return;
        }
        append_path(out, first, depth, shared, false);
        append_reference(out, [&] { branch(out, lo, hi, shared); });
        rlp::close_list(out, start);
    }

private:
    /// Entries [lo, hi) part at nibble `depth`; a key that ends there is the branch's value.
    void branch(Bytes& out, std::size_t lo, std::size_t hi, std::size_t depth) const {
        const std::size_t start = out.size();
        std::string_view value;
        std::size_t i = lo;
        if (nibble_count(entries_[i].key) == depth) value = entries_[i++].value;
        for (unsigned digit = 0; digit < BRANCH_WIDTH; ++digit) {
            std::size_t j = i;
            while (j < hi && nibble(entries_[j].key, depth) == digit)
                ++j;
            if (j > i) {
                append_reference(out, [&] { node(out, i, j, depth + 1); });
            } else {
                rlp::append_bytes(out, {});
            }
            i = j;
        }
        rlp::append_bytes(out, value);
        rlp::close_list(out, start);
    }

    /// A child in its parent: embedded when its encoding is shorter than a hash, else hashed.
    template <typename Encode>
    static void append_reference(Bytes& out, const Encode& encode) {
        const std::size_t start = out.size();
        encode();
        if (out.size() - start < HASH_SIZE) return;
        const Hash32 hash = keccak_hash(std::string_view(out).substr(start));
        out.resize(start);
        rlp::append_bytes(out, byte_view(hash));
    }

    std::span<const TrieEntry> entries_;
};

}  // namespace

const Bytes& empty_trie_root() {
    static const Bytes root(byte_view(trie_root({})));
    return root;
}

Hash32 trie_root(std::vector<TrieEntry> entries) {
    // Most accounts hold no storage.
    static const Hash32 empty_root = keccak_hash(rlp::encode_bytes({}));
    if (entries.empty()) return empty_root;
    // The entries are views: sorting them moves no key or value.
    const auto repeated = sort_then_find_repeat(entries, &TrieEntry::key);
    if (repeated != entries.end())
        throw std::invalid_argument("trie key " + hex_text(repeated->key) + " given twice");
    Bytes encoded;
    TrieEncoder(entries).node(encoded, 0, entries.size(), 0);
    return keccak_hash(encoded);
}

HashedEntries::HashedEntries(std::size_t count, std::size_t value_bytes) {
    keys_.reserve(count);
    value_starts_.reserve(count);
    values_.reserve(count * value_bytes);
}

Bytes& HashedEntries::add(const Hash32& key) {
    keys_.push_back(key);
    value_starts_.push_back(values_.size());
    return values_;
}

Hash32 HashedEntries::root() const {
    std::vector<TrieEntry> entries;
    entries.reserve(keys_.size());
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        const std::size_t end = i + 1 < keys_.size() ? value_starts_[i + 1] : values_.size();
        entries.push_back({byte_view(keys_[i]), std::string_view(values_).substr(
                                                    value_starts_[i], end - value_starts_[i])});
    }
    return trie_root(std::move(entries));
}

}  // namespace vardel::hash
