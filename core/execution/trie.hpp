// The root hash of a Merkle-Patricia trie, built in memory from all its entries at once.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "core/execution/bytes.hpp"

namespace vardel::execution {

/// An entry of a trie: views of its key and value, whose bytes the caller keeps while the root
/// is computed.
struct TrieEntry {
    std::string_view key;
    std::string_view value;  ///< Not empty: an empty value is no entry.
};

/// Root of the trie that holds nothing: Keccak-256 of the RLP of the empty string.
const Bytes& empty_trie_root();

/// The root hash of the trie holding `entries`, whose keys must differ (throws
/// std::invalid_argument otherwise). There is no node store: the entries are sorted, and each
/// node is encoded once from the run of keys below it.
Hash32 trie_root(std::vector<TrieEntry> entries);

/// The key of the i-th item of a trie: a Keccak-256 hash.
using KeyHasher = std::function<Hash32(std::size_t)>;
/// Appends to its second argument the value of the i-th item.
using ValueEncoder = std::function<void(std::size_t, Bytes&)>;

/// Told the i-th item a little before its value is encoded, to fetch what that reads.
using ValueHint = std::function<void(std::size_t)>;

/// The root of the trie that maps `key_of(i)` to the value that `encode_value(i, out)` appends,
/// for each of `count` items (the state trie, a storage trie). A value is encoded only when its
/// leaf is: the values are never all held at once, and they are asked for in the order of
/// their keys, which `coming` (when given) learns a few items ahead. The keys must differ
/// (throws std::invalid_argument otherwise).
Hash32 hashed_trie_root(std::size_t count, const KeyHasher& key_of,
                        const ValueEncoder& encode_value, const ValueHint& coming = {});

}  // namespace vardel::execution
