// The two hash functions of a block header: Keccak-256 (state, trie nodes, block hash) and
// SHA-256 (the requests hash).
#pragma once

#include <string_view>

#include "core/execution/bytes.hpp"

namespace vardel::execution {

/// Keccak-256 with the original Keccak padding, as Ethereum uses it (not SHA3-256): 32 bytes.
Bytes keccak_256(std::string_view bytes);

/// Keccak-256 as keccak_256 computes it, held inline.
Hash32 keccak_hash(std::string_view bytes);

/// SHA-256: 32 bytes.
Bytes sha_256(std::string_view bytes);

}  // namespace vardel::execution
