// The reading of an account's values, shared by the two readers of an account container: over
// a JSON document (state.hpp) and over a file's text in one pass (state_text.hpp). Values come
// in as the text of JSON strings; each reader handles the other kinds itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/execution/bytes.hpp"
#include "core/execution/client_readings.hpp"
#include "core/execution/fields.hpp"
#include "core/execution/state.hpp"

namespace vardel::execution::account_reading {

inline constexpr std::size_t BALANCE_BYTES = 32;
inline constexpr std::size_t NONCE_BYTES = 8;

/// The members of an account entry that clients read; `builtin` only in a chainspec.
inline constexpr std::string_view STATE_MEMBERS[] = {"balance", "nonce", "code", "storage"};
inline constexpr std::string_view BUILTIN = "builtin";

/// A value of the account at `address` as every client of `readers` reads it. Only values
/// that are not plain hex come here, so the account's name is built only for them.
Reading agreed(const WrittenValue& value, FieldKind kind, const Readers& readers,
               const Address& address, std::string_view field, const Place& where);

/// A quantity of at most `max_bytes` bytes written as the string `text`, member `field` at
/// `at`; `scratch` holds the decoded digits.
Bytes quantity(std::string_view text, FieldKind kind, std::size_t max_bytes, const Readers& readers,
               const Address& address, std::string_view field, const Place& at, Bytes& scratch);

/// The hash of the code written as the string `text` at `at`.
Hash32 code_hash(std::string_view text, const Readers& readers, const Address& address,
                 const Place& at, Bytes& scratch);

/// Keccak-256 of no code.
const Hash32& no_code_hash();

/// A storage slot as read, and its key as written, for a diagnostic.
struct WrittenSlot {
    StorageSlot slot;
    std::string_view key;
};

/// `slot` and `value` (the text of a JSON string) of the storage at `storage`: the slot's key
/// and value.
WrittenSlot slot(std::string_view slot, std::string_view value, const Readers& readers,
                 const Address& account, const Place& storage, Bytes& scratch);

/// `n` left-padded with zeros to a word.
Hash32 padded_word(const mpz_class& n);

/// Sorts `slots` by slot, fails at `where` for a slot written twice, and leaves out the slots
/// of value zero, which are no slots.
void settle_storage(std::vector<WrittenSlot>& slots, const Place& where);

/// The root of the storage trie of `slots` (settled).
Hash32 storage_root(const std::vector<WrittenSlot>& slots);

/// The slots that an account keeps (settled).
std::vector<StorageSlot> kept_slots(const std::vector<WrittenSlot>& slots);

/// Where an account read from the container goes in address order.
struct Placed {
    Address address;
    std::uint32_t index;  ///< Its place in the order of the container.
};

/// Sorts `placed` by address (of an address written twice, the first read first) and returns
/// the first of two places of one address, or the end.
std::vector<Placed>::iterator sort_by_address(std::vector<Placed>& placed);

/// Gives `state` the address order of its accounts from `placed` (sorted, each address once)
/// and computes the root.
void order_and_root(State& state, const std::vector<Placed>& placed);

}  // namespace vardel::execution::account_reading
