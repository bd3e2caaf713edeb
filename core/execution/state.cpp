#include "core/execution/state.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/execution/digest.hpp"
#include "core/execution/repeats.hpp"
#include "core/execution/rlp.hpp"
#include "core/execution/trie.hpp"

namespace vardel::execution {
namespace {

constexpr std::size_t BALANCE_BYTES = 32;
constexpr std::size_t NONCE_BYTES = 8;
constexpr std::string_view STATE_MEMBERS[] = {"balance", "nonce", "code", "storage"};

/// Where an account read from the container goes in address order.
struct Placed {
    Address address;
    std::uint32_t index;  ///< Its place in the order of the container.
};

/// Moves each of `accounts` to the place of its address in `order` (sorted, as Placed), along the
/// cycles of the permutation: every account moves once, through one spare.
void put_in_order(std::vector<Account>& accounts, std::vector<Placed>& order) {
    constexpr std::uint32_t PLACED = UINT32_MAX;
    for (std::size_t cycle = 0; cycle < order.size(); ++cycle) {
        if (order[cycle].index == PLACED) continue;
        Account spare = std::move(accounts[cycle]);
        std::size_t to = cycle;
        while (order[to].index != cycle) {
            const std::size_t from = std::exchange(order[to].index, PLACED);
            accounts[to] = std::move(accounts[from]);
            to = from;
        }
        order[to].index = PLACED;
        accounts[to] = std::move(spare);
    }
}

/// Whether a chainspec entry only describes a precompile: a `builtin` and none of an account's
/// own members.
bool only_builtin(JsonNode entry, const Place& where) {
    return find_field(entry, "builtin", where) &&
           std::none_of(std::begin(STATE_MEMBERS), std::end(STATE_MEMBERS),
                        [&](std::string_view name) { return find_field(entry, name, where); });
}

/// `bytes` (at most 32) left-padded with zeros to a word.
Hash32 padded_word(std::string_view bytes) {
    Hash32 word{};
    std::copy(bytes.begin(), bytes.end(), word.end() - static_cast<std::ptrdiff_t>(bytes.size()));
    return word;
}

/// A value of the account at `address` as every client of `readers` reads it. Only values
/// that are not plain hex come here, so the account's name is built only for them.
Reading agreed(const WrittenValue& value, FieldKind kind, const Readers& readers,
               const Address& address, std::string_view field, const Place& where) {
    return agreed_reading(value, kind, readers.clients, readers.file,
                          "account " + hex_text(address), field, where);
}

Hash32 padded_word(const mpz_class& n) {
    if (n == 0) return {};
    Bytes digits((mpz_sizeinbase(n.get_mpz_t(), 2) + 7) / 8, '\0');
    std::size_t written = 0;
    mpz_export(digits.data(), &written, 1, 1, 1, 0, n.get_mpz_t());
    return padded_word(std::string_view(digits.data(), written));
}

std::vector<StorageSlot> read_storage(JsonNode storage, const Place& where, const Readers& readers,
                                      const Address& account) {
    need_object(storage, where);
    struct Written {
        StorageSlot slot;
        std::string_view key;
    };
    std::vector<Written> slots;
    slots.reserve(storage.member_count());
    Bytes key_bytes;
    Bytes value_bytes;
    for (const JsonMember member : storage.members()) {
        if (member.value.kind() == json::Kind::string &&
            read_plain_hex(member.key, FieldKind::storage_key, readers.clients, key_bytes) &&
            read_plain_hex(member.value.text(), FieldKind::storage_value, readers.clients,
                           value_bytes)) {
            slots.push_back({{padded_word(key_bytes), padded_word(value_bytes)}, member.key});
            continue;
        }
        const Place at(where, member.key);
        const WrittenValue key = WrittenValue::key(member.key);
        const Reading slot =
            agreed(key, FieldKind::storage_key, readers, account, "storage slot", at);
        const Reading value = agreed(WrittenValue::of(member.value), FieldKind::storage_value,
                                     readers, account, "storage value of slot " + key.shown(), at);
        slots.push_back({{padded_word(slot.number), padded_word(value.number)}, member.key});
    }
    const auto repeated =
        sort_then_find_repeat(slots, [](const Written& w) { return sort_key(w.slot.slot); });
    // Keys that read as slots are hex text, shown as they stand.
    if (repeated != slots.end())
        where.fail("slot " + hex_text(repeated->slot.slot) + " is written twice, as " +
                   std::string(repeated->key) + " and " + std::string((repeated + 1)->key));
    std::vector<StorageSlot> kept;
    kept.reserve(slots.size());
    for (Written& written : slots)
        if (written.slot.value != Hash32{}) kept.push_back(written.slot);
    return kept;
}

Hash32 storage_root(const std::vector<StorageSlot>& storage) {
    return hashed_trie_root(
        storage.size(), [&](std::size_t i) { return keccak_hash(byte_view(storage[i].slot)); },
        [&](std::size_t i, Bytes& out) {
            rlp::append_bytes(out, without_leading_zeros(byte_view(storage[i].value)));
        });
}

Account read_account(JsonNode entry, const Place& where, const Readers& readers,
                     const Address& address, Slots slots) {
    Account account;
    Bytes plain;
    const auto number = [&](std::string_view field, FieldKind kind, std::size_t max_bytes) {
        const auto node = find_field(entry, field, where);
        if (!node) return Bytes();
        if (node->kind() == json::Kind::string &&
            read_plain_hex(node->text(), kind, readers.clients, plain)) {
            Bytes quantity(without_leading_zeros(plain));
            if (quantity.size() <= max_bytes) return quantity;
        }
        const Place at(where, field);
        return checked_quantity(
            agreed(WrittenValue::of(*node), kind, readers, address, field, at).number, at,
            max_bytes);
    };
    account.nonce = number("nonce", FieldKind::nonce, NONCE_BYTES);
    account.balance = number("balance", FieldKind::balance, BALANCE_BYTES);
    static const Hash32 no_code_hash = keccak_hash({});
    const auto code = find_field(entry, "code", where);
    if (code && code->kind() == json::Kind::string &&
        read_plain_hex(code->text(), FieldKind::code, readers.clients, plain)) {
        account.code_hash = keccak_hash(plain);
    } else {
        account.code_hash = code
                                ? keccak_hash(agreed(WrittenValue::of(*code), FieldKind::code,
                                                     readers, address, "code", Place(where, "code"))
                                                  .bytes)
                                : no_code_hash;
    }
    if (const auto storage = find_field(entry, "storage", where)) {
        std::vector<StorageSlot> read =
            read_storage(*storage, Place(where, "storage"), readers, address);
        account.storage_root = storage_root(read);
        if (slots == Slots::kept) account.storage = std::move(read);
    } else {
        account.storage_root = storage_root({});
    }
    account.address = address;
    return account;
}

}  // namespace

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
    // The accounts are sorted by their addresses alone, then moved once each into that order:
    // moving them while sorting would cost more than reading them.
    std::vector<Placed> placed;
    placed.reserve(container.member_count());
    for (const JsonMember member : container.members()) {
        const Place at(where, member.key);
        const Address address = read_address(member.key, at);
        const JsonNode entry = need_object(member.value, at);
        if (kind == Container::chainspec_accounts && only_builtin(entry, at)) continue;
        placed.push_back({address, static_cast<std::uint32_t>(state.accounts.size())});
        state.accounts.push_back(read_account(entry, at, readers, address, slots));
        keys.push_back(member.key);
    }
    const auto repeated =
        sort_then_find_repeat(placed, [](const Placed& p) { return sort_key(p.address); });
    if (repeated != placed.end()) {
        where.fail("account " + hex_text(repeated->address) + " is written twice, as " +
                   std::string(keys[repeated->index]) + " and " +
                   std::string(keys[(repeated + 1)->index]) +
                   ": clients would keep only one of them");
    }
    put_in_order(state.accounts, placed);

    const std::vector<Account>& accounts = state.accounts;
    state.root = hashed_trie_root(
        accounts.size(), [&](std::size_t i) { return keccak_hash(byte_view(accounts[i].address)); },
        [&](std::size_t i, Bytes& out) { append_account_rlp(out, accounts[i]); });
    return state;
}

}  // namespace vardel::execution
