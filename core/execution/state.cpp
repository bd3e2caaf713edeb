/*
 * Turns a genesis file's account container into accounts, their storage roots and the state root.
 * read_state walks the members and read_account fills one account for each; once all are in, the
 * addresses are sorted, checked for repeats and hashed into the trie. Values take one of two
 * paths: plain hex text is decoded straight into a scratch buffer, and what that refuses goes
 * through agreed, which weighs the clients' readings. The account_reading functions also serve the
 * one-pass reader in state_text.cpp, so a change to them reaches both readers.
 */
#include "core/execution/state.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/execution/account_reading.hpp"
#include "core/execution/digest.hpp"
#include "core/execution/repeats.hpp"
#include "core/execution/rlp.hpp"
#include "core/execution/trie.hpp"

namespace vardel::execution {
namespace account_reading {
namespace {

/// A value written as a JSON string.
WrittenValue string_value(std::string_view text) {
    return {json::Kind::string, std::string(text)};
}

/// Asks for the cache lines of `account`, which is read soon.
void prefetch(const Account& account) noexcept {
    const auto* bytes = reinterpret_cast<const char*>(&account);
    // One hint for each 64 bytes of the object itself; heap memory that its members own is not
    // asked for.
    for (std::size_t line = 0; line < sizeof(Account); line += 64)
        __builtin_prefetch(bytes + line);
}

/// `bytes` (at most 32) left-padded with zeros to a word.
Hash32 padded_word(std::string_view bytes) {
    Hash32 word{};
    // The bytes 01 00 land at positions 30 and 31. More than 32 bytes would be written before the
    // start of the word, so the bound must hold before the call.
    std::copy(bytes.begin(), bytes.end(), word.end() - static_cast<std::ptrdiff_t>(bytes.size()));
    return word;
}

}  // namespace

Reading agreed(const WrittenValue& value, FieldKind kind, const Readers& readers,
               const Address& address, std::string_view field, const Place& where) {
    return agreed_reading(value, kind, readers.clients, readers.file,
                          "account " + hex_text(address), field, where);
}

// Tries the plain hex form first and falls back to the clients' readings. `scratch` is overwritten
// by each call, which is why the digits are returned as Bytes of their own and not as a view.
Bytes quantity(std::string_view text, FieldKind kind, std::size_t max_bytes, const Readers& readers,
               const Address& address, std::string_view field, const Place& at, Bytes& scratch) {
    if (read_plain_hex(text, kind, readers.clients, scratch)) {
        const std::string_view digits = without_leading_zeros(scratch);
        // Too many digits are not refused here: they fall through to checked_quantity, which gets
        // the same limit and the place to report.
        if (digits.size() <= max_bytes) return Bytes(digits);
    }
    return checked_quantity(agreed(string_value(text), kind, readers, address, field, at).number,
                            at, max_bytes);
}

// Hashes the decoded bytes, not the text. Unlike in quantity, leading zeros stay, since a zero
// byte at the front is part of the code and changes its hash.
Hash32 code_hash(std::string_view text, const Readers& readers, const Address& address,
                 const Place& at, Bytes& scratch) {
    if (read_plain_hex(text, FieldKind::code, readers.clients, scratch))
        return keccak_hash(scratch);
    return keccak_hash(
        agreed(string_value(text), FieldKind::code, readers, address, "code", at).bytes);
}

const Hash32& no_code_hash() {
    // Computed on the first call and kept for the whole run, so the reference returned stays
    // valid.
    static const Hash32 hash = keccak_hash({});
    return hash;
}

Hash32 padded_word(const mpz_class& n) {
    if (n == 0) return {};
    // Bits rounded up to whole bytes: 256 has 9 bits, so (9 + 7) / 8 = 2 bytes.
    Bytes digits((mpz_sizeinbase(n.get_mpz_t(), 2) + 7) / 8, '\0');
    std::size_t written = 0;
    // Most significant byte first, one byte per word, so 256 becomes 01 00 as padded_word expects.
    mpz_export(digits.data(), &written, 1, 1, 1, 0, n.get_mpz_t());
    return padded_word(std::string_view(digits.data(), written));
}

// The short path needs both key and value in plain hex. If only the key is, it is read again below
// along with the value, so that a failure is reported with the slot's place.
WrittenSlot slot(std::string_view slot, std::string_view value, const Readers& readers,
                 const Address& account, const Place& storage, Bytes& scratch) {
    WrittenSlot written{{}, slot};
    if (read_plain_hex(slot, FieldKind::storage_key, readers.clients, scratch)) {
        // The key must be copied into its word before the next read reuses `scratch`.
        written.slot.slot = padded_word(std::string_view(scratch));
        if (read_plain_hex(value, FieldKind::storage_value, readers.clients, scratch)) {
            written.slot.value = padded_word(std::string_view(scratch));
            return written;
        }
    }
    const Place at(storage, slot);
    const WrittenValue key = WrittenValue::key(slot);
    written.slot.slot = padded_word(
        agreed(key, FieldKind::storage_key, readers, account, "storage slot", at).number);
    written.slot.value = padded_word(agreed(string_value(value), FieldKind::storage_value, readers,
                                            account, "storage value of slot " + key.shown(), at)
                                         .number);
    return written;
}

// Leaves the slots ascending, each once and none zero, as storage_root and kept_slots take them.
void settle_storage(std::vector<WrittenSlot>& slots, const Place& where) {
    const auto repeated =
        sort_then_find_repeat(slots, [](const WrittenSlot& w) { return sort_key(w.slot.slot); });
    // Keys that read as slots are hex text, shown as they stand.
    if (repeated != slots.end())
        where.fail("slot " + hex_text(repeated->slot.slot) + " is written twice, as " +
                   std::string(repeated->key) + " and " + std::string((repeated + 1)->key));
    // Zero values go only after the search for repeats, so a slot written twice fails even when
    // one of its values is zero. Erasing keeps the order of the rest.
    std::erase_if(slots, [](const WrittenSlot& w) { return w.slot.value == Hash32{}; });
}

// The trie key is the hash of the full 32-byte slot, while the value loses its leading zeros: a
// word ending in 01 00 is encoded as 82 01 00. A zero value would add a leaf and change the root,
// so settle_storage must run first.
Hash32 storage_root(const std::vector<WrittenSlot>& slots) {
    return hashed_trie_root(
        slots.size(), [&](std::size_t i) { return keccak_hash(byte_view(slots[i].slot.slot)); },
        [&](std::size_t i, Bytes& out) {
            rlp::append_bytes(out, without_leading_zeros(byte_view(slots[i].slot.value)));
        });
}

std::vector<StorageSlot> kept_slots(const std::vector<WrittenSlot>& slots) {
    std::vector<StorageSlot> kept;
    kept.reserve(slots.size());
    for (const WrittenSlot& written : slots)
        kept.push_back(written.slot);
    return kept;
}

// Returns the first of two neighbours with the same address, or the end when all differ. The index
// breaks ties, so the earlier entry comes first.
std::vector<Placed>::iterator sort_by_address(std::vector<Placed>& placed) {
    // The places are sorted, not the accounts, which are far larger. Of an address written
    // twice, the first comes first, as a stable sort would leave them, without its buffer.
    std::ranges::sort(placed, {},
                      [](const Placed& p) { return std::pair(sort_key(p.address), p.index); });
    return std::ranges::adjacent_find(placed, {},
                                      [](const Placed& p) { return sort_key(p.address); });
}

// Expects `placed` sorted and without repeats, with indexes that match `accounts`; State::find
// relies on the resulting order.
void order_and_root(State& state, const std::vector<Placed>& placed) {
    state.by_address.reserve(placed.size());
    for (const Placed& place : placed)
        state.by_address.push_back(place.index);
    const std::vector<Account>& accounts = state.accounts;
    state.root = hashed_trie_root(
        accounts.size(), [&](std::size_t i) { return keccak_hash(byte_view(accounts[i].address)); },
        [&](std::size_t i, Bytes& out) { append_account_rlp(out, accounts[i]); },
        // Leaves come in the order of their hashes, accounts in that of the container.
        [&](std::size_t i) { prefetch(accounts[i]); });
}

}  // namespace account_reading

namespace {

using namespace account_reading;

/// Whether a chainspec entry only describes a precompile: a `builtin` and none of an account's
/// own members.
bool only_builtin(JsonNode entry, const Place& where) {
    // A precompile that also has, say, a balance is an account and stays in the state.
    return find_field(entry, BUILTIN, where) &&
           std::none_of(std::begin(STATE_MEMBERS), std::end(STATE_MEMBERS),
                        [&](std::string_view name) { return find_field(entry, name, where); });
}

std::vector<WrittenSlot> read_storage(JsonNode storage, const Place& where, const Readers& readers,
                                      const Address& account) {
    need_object(storage, where);
    std::vector<WrittenSlot> slots;
    slots.reserve(storage.member_count());
    Bytes scratch;
    for (const JsonMember member : storage.members()) {
        if (member.value.kind() == json::Kind::string) {
            slots.push_back(
                slot(member.key, member.value.text(), readers, account, where, scratch));
            continue;
        }
        // Values that are not strings, such as numbers, have no plain hex path and go to the
        // clients' readings with their key.
        const Place at(where, member.key);
        const WrittenValue key = WrittenValue::key(member.key);
        const Reading slot =
            agreed(key, FieldKind::storage_key, readers, account, "storage slot", at);
        const Reading value = agreed(WrittenValue::of(member.value), FieldKind::storage_value,
                                     readers, account, "storage value of slot " + key.shown(), at);
        slots.push_back({{padded_word(slot.number), padded_word(value.number)}, member.key});
    }
    settle_storage(slots, where);
    return slots;
}

Account read_account(JsonNode entry, const Place& where, const Readers& readers,
                     const Address& address, Slots slots) {
    Account account;
    Bytes scratch;
    const auto number = [&](std::string_view field, FieldKind kind, std::size_t max_bytes) {
        const auto node = find_field(entry, field, where);
        // An absent field gives empty bytes, the same form as a zero without its leading zeros.
        if (!node) return Bytes();
        const Place at(where, field);
        if (node->kind() == json::Kind::string)
            return quantity(node->text(), kind, max_bytes, readers, address, field, at, scratch);
        return checked_quantity(
            agreed(WrittenValue::of(*node), kind, readers, address, field, at).number, at,
            max_bytes);
    };
    account.nonce = number("nonce", FieldKind::nonce, NONCE_BYTES);
    account.balance = number("balance", FieldKind::balance, BALANCE_BYTES);
    const auto code = find_field(entry, "code", where);
    const Place code_place(where, "code");
    if (!code) {
        // An account without code still carries a hash, that of the empty byte string.
        account.code_hash = no_code_hash();
    } else if (code->kind() == json::Kind::string) {
        account.code_hash = code_hash(code->text(), readers, address, code_place, scratch);
    } else {
        account.code_hash = keccak_hash(
            agreed(WrittenValue::of(*code), FieldKind::code, readers, address, "code", code_place)
                .bytes);
    }
    if (const auto storage = find_field(entry, "storage", where)) {
        const std::vector<WrittenSlot> read =
            read_storage(*storage, Place(where, "storage"), readers, address);
        account.storage_root = storage_root(read);
        if (slots == Slots::kept) account.storage = kept_slots(read);
    } else {
        // No storage gives the root of an empty trie, the same as a storage whose values are all
        // zero.
        account.storage_root = storage_root({});
    }
    account.address = address;
    return account;
}

}  // namespace

const Account* State::find(const Address& address) const {
    // Binary search through the indexes, comparing the accounts they point to. It works only while
    // by_address is sorted by the order that `<` gives addresses, so sort_key has to agree with
    // it.
    const auto place = std::lower_bound(
        by_address.begin(), by_address.end(), address,
        [&](std::uint32_t i, const Address& wanted) { return accounts[i].address < wanted; });
    if (place == by_address.end() || accounts[*place].address != address) return nullptr;
    return &accounts[*place];
}

// The order of the four fields is fixed by Ethereum; swapping two would change every state root.
// Whatever `out` already holds before `start` stays outside the list. With zero nonce and balance
// the fields take 1 + 1 + 33 + 33 = 68 bytes, and the list header adds two.
void append_account_rlp(Bytes& out, const Account& account) {
    const std::size_t start = out.size();
    rlp::append_bytes(out, account.nonce);
    rlp::append_bytes(out, account.balance);
    rlp::append_bytes(out, byte_view(account.storage_root));
    rlp::append_bytes(out, byte_view(account.code_hash));
    rlp::close_list(out, start);
}

State read_state(JsonNode container, const Place& where, Container kind, const Readers& readers,
                 Slots slots) {
    need_object(container, where);
    State state;
    state.accounts.reserve(container.member_count());
    std::vector<std::string_view> keys;  // as written, for a diagnostic
    keys.reserve(container.member_count());
    std::vector<Placed> placed;
    placed.reserve(container.member_count());
    for (const JsonMember member : container.members()) {
        const Place at(where, member.key);
        const Address address = read_address(member.key, at);
        const JsonNode entry = need_object(member.value, at);
        // Skipped before anything is pushed, so `placed`, `accounts` and `keys` stay in step: if
        // the first entry is a bare precompile, the next one gets index 0.
        if (kind == Container::chainspec_accounts && only_builtin(entry, at)) continue;
        // The index is the size before the push, hence the place the account is about to take.
        placed.push_back({address, static_cast<std::uint32_t>(state.accounts.size())});
        state.accounts.push_back(read_account(entry, at, readers, address, slots));
        keys.push_back(member.key);
    }
    // Must come before order_and_root, which neither sorts nor looks for repeats. Sorting moves
    // only `placed`, so its indexes still lead to the right keys for the message.
    const auto repeated = sort_by_address(placed);
    if (repeated != placed.end()) {
        where.fail("account " + hex_text(repeated->address) + " is written twice, as " +
                   std::string(keys[repeated->index]) + " and " +
                   std::string(keys[(repeated + 1)->index]) +
                   ": clients would keep only one of them");
    }
    order_and_root(state, placed);
    return state;
}

}  // namespace vardel::execution
