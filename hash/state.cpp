/*
 * Builds the genesis state from a JSON object of accounts and computes its root from the bottom
 * up. The storage slots of an entry give its storage root, which joins nonce, balance and code
 * hash in the account's RLP; those encodings, keyed by hashed address, form the state trie.
 * Accounts and slots are both sorted by their decoded bytes, which gives the promised order and
 * puts duplicates side by side for a single scan.
 */
#include "hash/state.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "hash/digest.hpp"
#include "hash/rlp.hpp"
#include "hash/trie.hpp"

namespace vardel::hash {
namespace {

constexpr std::size_t SLOT_SIZE = 32;
constexpr std::size_t BALANCE_BYTES = 32;
constexpr std::size_t NONCE_BYTES = 8;
constexpr std::string_view STATE_MEMBERS[] = {"balance", "nonce", "code", "storage"};

/// An account as read, with the key as written for a diagnostic about it.
struct ReadAccount {
    Account account;
    // Not owned: the text it views must last until the duplicate check has used it.
    std::string_view key;
};

/// Whether a chainspec entry only describes a precompile: a `builtin` and none of an account's
/// own members.
bool only_builtin(JsonNode entry, const Place& where) {
    // Presence decides, not value: an entry with a builtin and a balance of zero is still an
    // account and enters the trie.
    return find_field(entry, "builtin", where) &&
           std::none_of(std::begin(STATE_MEMBERS), std::end(STATE_MEMBERS),
                        [&](std::string_view name) { return find_field(entry, name, where); });
}

std::vector<StorageSlot> read_storage(JsonNode storage, const Place& where) {
    need_object(storage, where);
    struct Written {
        StorageSlot slot;
        std::string_view key;
    };
    std::vector<Written> slots;
    slots.reserve(storage.member_count());
    for (const JsonMember member : storage.members()) {
        const Place at(where, member.key);
        // Decoding comes before any comparison, so two keys that differ only in the case of their
        // hex digits count as the same slot.
        Bytes slot = read_fixed_hex_text(member.key, at, SLOT_SIZE);
        Bytes value = without_leading_zeros(read_fixed_hex(member.value, at, SLOT_SIZE));
        slots.push_back({{std::move(slot), std::move(value)}, member.key});
    }
    // Stable, so that the failure below names two spellings of one slot in the order the file has
    // them.
    std::stable_sort(slots.begin(), slots.end(),
                     [](const Written& a, const Written& b) { return a.slot.slot < b.slot.slot; });
    const auto repeated = std::adjacent_find(
        slots.begin(), slots.end(),
        [](const Written& a, const Written& b) { return a.slot.slot == b.slot.slot; });
    if (repeated != slots.end())
        where.fail("slot " + hex_text(repeated->slot.slot) + " is written twice, as " +
                   std::string(repeated->key) + " and " + std::string((repeated + 1)->key));
    // Zero values, left empty by without_leading_zeros, are dropped only now: a slot written once
    // as zero and once as something else must still be reported as a duplicate.
    std::vector<StorageSlot> kept;
    kept.reserve(slots.size());
    for (Written& written : slots)
        if (!written.slot.value.empty()) kept.push_back(std::move(written.slot));
    return kept;
}

// Keys are hashed and values RLP-encoded, as Ethereum's storage trie holds them: the value 1
// becomes the single byte 01, the value 0x80 the bytes 81 80.
Bytes storage_root(const std::vector<StorageSlot>& storage) {
    std::vector<TrieEntry> entries;
    entries.reserve(storage.size());
    for (const StorageSlot& slot : storage)
        entries.push_back({keccak_256(slot.slot), rlp::encode_bytes(slot.value)});
    return trie_root(std::move(entries));
}

Account read_account(JsonNode entry, const Place& where) {
    Account account;
    // An absent nonce or balance stays empty, which RLP writes as 80, its encoding of zero.
    if (const auto nonce = find_field(entry, "nonce", where))
        account.nonce = read_quantity(*nonce, Place(where, "nonce"), NONCE_BYTES);
    if (const auto balance = find_field(entry, "balance", where))
        account.balance = read_quantity(*balance, Place(where, "balance"), BALANCE_BYTES);
    static const Bytes no_code_hash = keccak_256({});
    const auto code = find_field(entry, "code", where);
    account.code_hash =
        code ? keccak_256(read_hex_data(*code, Place(where, "code"))) : no_code_hash;
    if (const auto storage = find_field(entry, "storage", where))
        account.storage = read_storage(*storage, Place(where, "storage"));
    // Must follow the reading of storage; an account without any gets the root of a trie with no
    // entries.
    account.storage_root = storage_root(account.storage);
    return account;
}

}  // namespace

Bytes account_rlp(const Account& account) {
    // The order of the four fields is part of the protocol, and changing it changes every state
    // root. The address is left out because it serves as the trie key.
    Bytes payload;
    rlp::append_bytes(payload, account.nonce);
    rlp::append_bytes(payload, account.balance);
    rlp::append_bytes(payload, account.storage_root);
    rlp::append_bytes(payload, account.code_hash);
    return rlp::encode_list(payload);
}

State read_state(JsonNode container, const Place& where, Container kind) {
    need_object(container, where);
    std::vector<ReadAccount> read;
    read.reserve(container.member_count());
    for (const JsonMember member : container.members()) {
        const Place at(where, member.key);
        Bytes address = read_address(member.key, at);
        const JsonNode entry = need_object(member.value, at);
        // The key has been decoded by now, so a bad address fails even on a precompile entry. A
        // skipped entry takes no part in the duplicate check.
        if (kind == Container::chainspec_accounts && only_builtin(entry, at)) continue;
        ReadAccount account{read_account(entry, at), member.key};
        account.account.address = std::move(address);
        read.push_back(std::move(account));
    }
    std::stable_sort(read.begin(), read.end(), [](const ReadAccount& a, const ReadAccount& b) {
        return a.account.address < b.account.address;
    });
    const auto repeated = std::adjacent_find(read.begin(), read.end(),
                                             [](const ReadAccount& a, const ReadAccount& b) {
                                                 return a.account.address == b.account.address;
                                             });
    if (repeated != read.end())
        where.fail("account " + hex_text(repeated->account.address) + " is written twice, as " +
                   std::string(repeated->key) + " and " + std::string((repeated + 1)->key) +
                   ": clients would keep only one of them");

    State state;
    state.accounts.reserve(read.size());
    std::vector<TrieEntry> entries;
    entries.reserve(read.size());
    for (ReadAccount& account : read) {
        // Hash and encode before the next statement moves the account away.
        entries.push_back({keccak_256(account.account.address), account_rlp(account.account)});
        state.accounts.push_back(std::move(account.account));
    }
    state.root = trie_root(std::move(entries));
    return state;
}

}  // namespace vardel::hash
