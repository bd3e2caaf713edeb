/*
 * Finds the first thing that sets one genesis apart from another and words it as a value that is
 * not the expected one. Header fields are walked in order; a different state root leads down
 * through the accounts to a single field or storage slot, and each level returns at its first
 * difference. The walks over accounts and storage advance both sides together, so both must be
 * sorted, by address and by slot. `first` is the expected side throughout.
 */
#include "hash/compare.hpp"

#include <string_view>
#include <vector>

#include "hash/genesis_header.hpp"

namespace vardel::hash {
namespace {

using execution::Account;
using execution::byte_view;
using execution::Hash32;
using execution::HeaderField;
using execution::quantity_text;
using execution::without_leading_zeros;

std::string is_not(std::string_view what, const std::string& value, const std::string& expected) {
    return std::string(what) + " is " + value + ", not " + expected;
}

std::optional<std::string> storage_difference(const Account& first, const Account& other) {
    const std::string account = "account " + hex_text(first.address);
    auto a = first.storage.begin();
    auto b = other.storage.begin();
    // A slot that one side lacks holds zero there.
    while (a != first.storage.end() || b != other.storage.end()) {
        // Both flags are true when the slots are equal; otherwise just the side with the lower
        // slot is taken and the other counts as zero. Slots 1 and 3 against 2 and 3 are visited as
        // 1, 2, then 3 from both.
        const bool take_a =
            b == other.storage.end() || (a != first.storage.end() && a->slot <= b->slot);
        const bool take_b =
            a == first.storage.end() || (b != other.storage.end() && b->slot <= a->slot);
        const Hash32& slot = take_a ? a->slot : b->slot;
        const Hash32 expected = take_a ? a->value : Hash32{};
        const Hash32 value = take_b ? b->value : Hash32{};
        // A slot stored with the value zero therefore equals one that is absent.
        if (value != expected)
            return is_not(account + " storage slot " + hex_text(slot),
                          quantity_text(without_leading_zeros(byte_view(value))),
                          quantity_text(without_leading_zeros(byte_view(expected))));
        if (take_a) ++a;
        if (take_b) ++b;
    }
    return std::nullopt;
}

// Expects two accounts of the same address, which state_difference ensures; the address itself is
// not compared here.
std::optional<std::string> account_difference(const Account& first, const Account& other) {
    const std::string account = "account " + hex_text(first.address);
    if (other.nonce != first.nonce)
        return is_not(account + " nonce", quantity_text(other.nonce), quantity_text(first.nonce));
    if (other.balance != first.balance)
        return is_not(account + " balance", quantity_text(other.balance),
                      quantity_text(first.balance));
    if (other.code_hash != first.code_hash)
        return is_not(account + " code hash", hex_text(other.code_hash), hex_text(first.code_hash));
    return storage_difference(first, other);
}

std::optional<std::string> state_difference(const State& first, const State& other) {
    const std::size_t a_count = first.by_address.size();
    const std::size_t b_count = other.by_address.size();
    std::size_t i = 0;
    for (; i < a_count && i < b_count; ++i) {
        const Account& a = first.in_address_order(i);
        const Account& b = other.in_address_order(i);
        // Both sides ascend, so when the account of `first` is the lower one, `other` cannot hold
        // it further on.
        if (a.address < b.address) return "account " + hex_text(a.address) + " is missing";
        if (b.address < a.address) return "account " + hex_text(b.address) + " is extra";
        if (auto difference = account_difference(a, b)) return difference;
    }
    // At least one side is used up here, so at most one of these tests holds, and the account at
    // `i` is the lowest one left over.
    if (i < a_count)
        return "account " + hex_text(first.in_address_order(i).address) + " is missing";
    if (i < b_count) return "account " + hex_text(other.in_address_order(i).address) + " is extra";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> first_difference(const Genesis& first, const Genesis& other) {
    const std::vector<HeaderField> first_fields = execution::header_fields(first.header);
    const std::vector<HeaderField> other_fields = execution::header_fields(other.header);
    for (std::size_t i = 0; i < first_fields.size() && i < other_fields.size(); ++i) {
        const HeaderField& expected = first_fields[i];
        const HeaderField& field = other_fields[i];
        if (field.value == expected.value) continue;
        // If the accounts show no difference, control falls through and the two roots themselves
        // are reported.
        if (field.name == "stateRoot") {
            if (auto difference = state_difference(first.state, other.state)) return difference;
        }
        return is_not("header field " + std::string(field.name), field_text(field),
                      field_text(expected));
    }
    return std::nullopt;
}

}  // namespace vardel::hash
