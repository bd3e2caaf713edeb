// The genesis state: the accounts of a genesis file's account container (Geth and Besu `alloc`,
// chainspec `accounts`) and the root of their state trie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/execution/bytes.hpp"
#include "core/execution/client_readings.hpp"
#include "core/execution/fields.hpp"
#include "core/execution/json_source.hpp"

namespace vardel::execution {

struct StorageSlot {
    Hash32 slot;
    Hash32 value;  ///< Never zero: a zero value is no slot.
};

struct Account {
    Address address;
    Bytes nonce;  ///< Quantities without leading zeros.
    Bytes balance;
    Hash32 code_hash;
    Hash32 storage_root;
    std::vector<StorageSlot> storage;  ///< Ascending by slot; empty unless kept (see Slots).
};

struct State {
    /// In the order of the container: putting them in address order would move each one to a
    /// place far from the last, which costs more than reading it.
    std::vector<Account> accounts;
    /// The places in `accounts` in ascending order of their addresses.
    std::vector<std::uint32_t> by_address;
    Hash32 root{};

    /// The account of the i-th address in ascending order.
    const Account& in_address_order(std::size_t i) const { return accounts[by_address[i]]; }
    /// The account at `address`, or nullptr.
    const Account* find(const Address& address) const;
};

/// Which entries of a container are accounts: a chainspec also lists precompiles there, and an
/// entry holding only their `builtin` description is not part of the state.
enum class Container : unsigned char { alloc, chainspec_accounts };

/// Whether the accounts keep their storage slots once their root is computed: only a comparison
/// of two files reads them, and a state-heavy file holds hundreds of thousands.
enum class Slots : unsigned char { dropped, kept };

/// Reads every account of `container` (an object from address to account entry) as each of
/// `readers` reads it and computes the state root. Fails naming the entry for a bad key or
/// value, naming both clients for a value that two of them read differently, and for an
/// address written twice in different case, since clients would silently keep one of the two.
State read_state(JsonNode container, const Place& where, Container kind, const Readers& readers,
                 Slots slots);

/// Appends to `out` the RLP of an account as the state trie holds it.
void append_account_rlp(Bytes& out, const Account& account);

}  // namespace vardel::execution
