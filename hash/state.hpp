// The genesis state: the accounts of a genesis file's account container (Geth and Besu `alloc`,
// chainspec `accounts`) and the root of their state trie.
#pragma once

#include <cstddef>
#include <vector>

#include "hash/bytes.hpp"
#include "hash/fields.hpp"
#include "hash/json_source.hpp"

namespace vardel::hash {

struct StorageSlot {
    Bytes slot;   ///< 32 bytes.
    Bytes value;  ///< Without leading zeros, never empty: a zero value is no slot.
};

struct Account {
    Bytes address;  ///< 20 bytes.
    Bytes nonce;    ///< Quantities without leading zeros.
    Bytes balance;
    Bytes code_hash;
    Bytes storage_root;
    std::vector<StorageSlot> storage;  ///< Ascending by slot.
};

struct State {
    std::vector<Account> accounts;  ///< Ascending by address.
    Bytes root;
};

/// Which entries of a container are accounts: a chainspec also lists precompiles there, and an
/// entry holding only their `builtin` description is not part of the state.
enum class Container : unsigned char { alloc, chainspec_accounts };

/// Reads every account of `container` (an object from address to account entry) and computes
/// the state root. Fails naming the entry for a bad key or value, and for an address written
/// twice in different case, since clients would silently keep one of the two.
State read_state(JsonNode container, const Place& where, Container kind);

/// The RLP of an account as the state trie holds it.
Bytes account_rlp(const Account& account);

}  // namespace vardel::hash
