#include "core/execution/trie.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "core/execution/digest.hpp"
#include "core/execution/repeats.hpp"
#include "core/execution/rlp.hpp"

namespace vardel::execution {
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
    if (i % 2 == 0) {
        // The pairs are the key's own bytes (always so for a leaf, whose path ends the key).
        std::memcpy(path + length, key.data() + i / 2, (to - i) / 2);
        length += (to - i) / 2;
    } else {
        for (; i < to; i += 2)
            path[length++] = static_cast<char>((nibble(key, i) << 4) | nibble(key, i + 1));
    }
    rlp::append_bytes(out, std::string_view(path, length));
}

/// Opens a list at the end of `out`, leaving room for its prefix, and returns where the room
/// begins: the items follow it, and the prefix goes right before them once their length is
/// known, so that no list moves to make room for its prefix.
std::size_t open_list(Bytes& out) {
    const std::size_t room = out.size();
    out.append(rlp::MAX_LIST_PREFIX, '\0');
    return room;
}

/// Closes the list opened at `room` and returns where its encoding begins; the bytes of the
/// room before that are left unused.
std::size_t close_list(Bytes& out, std::size_t room) {
    char* const items = out.data() + room + rlp::MAX_LIST_PREFIX;
    const std::size_t length = out.size() - room - rlp::MAX_LIST_PREFIX;
    return static_cast<std::size_t>(rlp::put_list_prefix(items, length) - out.data());
}

/// Encodes every node into one buffer, each list after the room for its prefix (open_list). A
/// child of 32 bytes or more is then replaced by its hash where it stands, a shorter one moved
/// over the room it did not use. `Entries` are sorted by key and give the key of the i-th and
/// append the RLP of its value (see HeldEntries).
template <typename Entries>
class TrieEncoder {
public:
    explicit TrieEncoder(const Entries& sorted) : entries_(sorted) {}

    /// Appends to `out` the encoding of the node that holds entries [lo, hi), all of which
    /// share their first `depth` nibbles, and returns where it begins: from there to the end.
    std::size_t node(Bytes& out, std::size_t lo, std::size_t hi, std::size_t depth) const {
        const std::string_view first = entries_.key(lo);
        if (hi - lo == 1) {
            const std::size_t room = open_list(out);
            append_path(out, first, depth, nibble_count(first), true);
            entries_.append_value(out, lo);
            return close_list(out, room);
        }
        // Sorted keys: what the first and the last share, all share.
        const std::string_view last = entries_.key(hi - 1);
        const std::size_t end = std::min(nibble_count(first), nibble_count(last));
        std::size_t shared = depth;
        while (shared < end && nibble(first, shared) == nibble(last, shared))
            ++shared;
        if (shared == depth) return branch(out, lo, hi, depth);
        const std::size_t room = open_list(out);
        append_path(out, first, depth, shared, false);
        append_reference(out, [&] { return branch(out, lo, hi, shared); });
        return close_list(out, room);
    }

private:
    /// Entries [lo, hi) part at nibble `depth`; a key that ends there is the branch's value.
    std::size_t branch(Bytes& out, std::size_t lo, std::size_t hi, std::size_t depth) const {
        const std::size_t room = open_list(out);
        std::size_t i = lo;
        const bool valued = nibble_count(entries_.key(i)) == depth;
        if (valued) ++i;
        for (unsigned digit = 0; digit < BRANCH_WIDTH; ++digit) {
            std::size_t j = i;
            while (j < hi && nibble(entries_.key(j), depth) == digit)
                ++j;
            if (j > i) {
                append_reference(out, [&] { return node(out, i, j, depth + 1); });
            } else {
                rlp::append_bytes(out, {});
            }
            i = j;
        }
        if (valued) {
            entries_.append_value(out, lo);
        } else {
            rlp::append_bytes(out, {});
        }
        return close_list(out, room);
    }

    /// A child in its parent: embedded when its encoding is shorter than a hash, else hashed.
    /// `encode` appends the child and returns where its encoding begins.
    template <typename Encode>
    static void append_reference(Bytes& out, const Encode& encode) {
        const std::size_t start = out.size();
        const std::size_t begin = encode();
        if (out.size() - begin < HASH_SIZE) {
            out.erase(start, begin - start);
            return;
        }
        const Hash32 hash = keccak_hash(std::string_view(out).substr(begin));
        out.resize(start);
        rlp::append_bytes(out, byte_view(hash));
    }

    const Entries& entries_;
};

/// Entries whose values are held: the caller's views, sorted.
class HeldEntries {
public:
    explicit HeldEntries(std::span<const TrieEntry> sorted) : sorted_(sorted) {}
    std::string_view key(std::size_t i) const { return sorted_[i].key; }
    void append_value(Bytes& out, std::size_t i) const { rlp::append_bytes(out, sorted_[i].value); }

private:
    std::span<const TrieEntry> sorted_;
};

/// Items keyed by hashes, whose values are encoded as their leaves are.
class HashedItems {
public:
    struct Keyed {
        Hash32 key;
        std::uint32_t item;
    };

    HashedItems(std::span<const Keyed> sorted, const ValueEncoder& encode_value,
                const ValueHint& coming)
        : sorted_(sorted), encode_value_(encode_value), coming_(coming) {
        value_.reserve(VALUE_ROOM);
    }
    std::string_view key(std::size_t i) const { return byte_view(sorted_[i].key); }
    /// Asked for in order of i.
    void append_value(Bytes& out, std::size_t i) const {
        // Far enough ahead for a fetch from memory to arrive before the leaf is encoded.
        constexpr std::size_t AHEAD = 8;
        if (coming_ && i + AHEAD < sorted_.size()) coming_(sorted_[i + AHEAD].item);
        value_.clear();
        encode_value_(sorted_[i].item, value_);
        rlp::append_bytes(out, value_);
    }

private:
    std::span<const Keyed> sorted_;
    const ValueEncoder& encode_value_;
    const ValueHint& coming_;
    /// Room for an account's value, the largest of the state's.
    static constexpr std::size_t VALUE_ROOM = 128;
    mutable Bytes value_;  ///< One value at a time.
};

[[noreturn]] void refuse_repeated(std::string_view key) {
    throw std::invalid_argument("trie key " + hex_text(key) + " given twice");
}

/// The root of the trie whose sorted entries are `sorted`, of which there is at least one.
template <typename Entries>
Hash32 encoded_root(const Entries& sorted, std::size_t count) {
    // The buffer holds the nodes on one path from the root at a time (each child is hashed in
    // its parent as soon as it is complete): room for a few branches saves the copies of
    // growing it, which for a small storage trie cost about as much as encoding it.
    constexpr std::size_t PATH_ROOM = 4096;
    Bytes encoded;
    encoded.reserve(PATH_ROOM);
    const std::size_t begin = TrieEncoder<Entries>(sorted).node(encoded, 0, count, 0);
    return keccak_hash(std::string_view(encoded).substr(begin));
}

}  // namespace

const Bytes& empty_trie_root() {
    static const Bytes root(byte_view(trie_root({})));
    return root;
}

Hash32 trie_root(std::vector<TrieEntry> entries) {
    // Computed once: most accounts hold no storage.
    static const Hash32 empty_root = keccak_hash(rlp::encode_bytes({}));
    if (entries.empty()) return empty_root;
    // The entries are views: sorting them moves no key or value.
    const auto repeated = sort_then_find_repeat(entries, &TrieEntry::key);
    if (repeated != entries.end()) refuse_repeated(repeated->key);
    return encoded_root(HeldEntries(entries), entries.size());
}

Hash32 hashed_trie_root(std::size_t count, const KeyHasher& key_of,
                        const ValueEncoder& encode_value, const ValueHint& coming) {
    if (count == 0) return trie_root({});
    std::vector<HashedItems::Keyed> keyed;
    keyed.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        keyed.push_back({key_of(i), static_cast<std::uint32_t>(i)});
    // Which of two items of one key comes first makes no difference to the refusal: an unstable
    // sort, which needs no buffer of the items' size, will do.
    const auto by_key = [](const HashedItems::Keyed& k) { return sort_key(k.key); };
    std::ranges::sort(keyed, {}, by_key);
    const auto repeated = std::ranges::adjacent_find(keyed, {}, by_key);
    if (repeated != keyed.end()) refuse_repeated(byte_view(repeated->key));
    return encoded_root(HashedItems(keyed, encode_value, coming), count);
}

}  // namespace vardel::execution
