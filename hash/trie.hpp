// The root hash of a Merkle-Patricia trie, built in memory from all its entries at once.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "hash/bytes.hpp"

namespace vardel::hash {

/// An entry of a trie: views of its key and value, whose bytes the caller keeps while the root
/// is computed. A trie of many entries then needs no allocation per entry.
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

/// The entries of a trie keyed by hashes (the state trie, a storage trie), with their values
/// encoded one after another into one buffer.
class HashedEntries {
public:
    /// Room for `count` entries whose values take about `value_bytes` each.
    HashedEntries(std::size_t count, std::size_t value_bytes);

    /// Starts the entry of `key` and returns the buffer to which its value is to be appended,
    /// before the next entry starts.
    Bytes& add(const Hash32& key);

    /// The root of the trie holding the entries.
    Hash32 root() const;

private:
    std::vector<Hash32> keys_;
    std::vector<std::size_t> value_starts_;
    Bytes values_;
};

}  // namespace vardel::hash
