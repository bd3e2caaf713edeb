// The root hash of a Merkle-Patricia trie, built in memory from all its entries at once.
#pragma once

#include <vector>

#include "hash/bytes.hpp"

namespace vardel::hash {

struct TrieEntry {
    Bytes key;
    Bytes value;  ///< Not empty: an empty value is no entry.
};

/// Root of the trie that holds nothing: Keccak-256 of the RLP of the empty string.
const Bytes& empty_trie_root();

/// The 32-byte root hash of the trie holding `entries`, whose keys must differ (throws
/// std::invalid_argument otherwise). There is no node store: the entries are sorted, and each
/// node is encoded once from the run of keys below it.
Bytes trie_root(std::vector<TrieEntry> entries);

}  // namespace vardel::hash
