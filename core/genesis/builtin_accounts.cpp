#include "core/genesis/builtin_accounts.hpp"

#include <cryptopp/sha.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "core/genesis/account.hpp"
#include "core/genesis/config_copy.hpp"
#include "core/text/ascii.hpp"
#include "core/text/hex.hpp"
#include "data/embedded.hpp"
#include "data/fork_accounts.hpp"

namespace vardel {
namespace {

using Hash = std::array<std::uint8_t, 32>;

/// The slot key "0x" + 64 hex digits of a small slot number.
std::string slot_key(unsigned slot) {
    Hash bytes{};
    bytes[30] = static_cast<std::uint8_t>(slot >> 8);
    bytes[31] = static_cast<std::uint8_t>(slot);
    return hex_text(bytes);
}

/// The data files end in a line feed; the code is the text before it.
std::string code_text(std::string_view file) {
    while (!file.empty() && (file.back() == '\n' || file.back() == '\r'))
        file.remove_suffix(1);
    return std::string(file);
}

/// Storage of the deposit contract: slots 0x22..0x40 hold the roots of empty Merkle subtrees of
/// depth 1..31 (the contract's constructor writes them; slot 0x21 would hold 32 zero bytes).
json::Object deposit_contract_storage() {
    json::Object storage;
    for (int depth = 1; depth <= 31; ++depth)
        storage.set(slot_key(0x21u + static_cast<unsigned>(depth)), zero_hash_hex(depth));
    return storage;
}

/// Slot 0 of the EIP-7002 and EIP-7251 queues: all bits set keeps the queues inhibited until
/// the fork activates them.
json::Object inhibitor_storage() {
    json::Object storage;
    storage.set(slot_key(0), "0x" + std::string(64, 'f'));
    return storage;
}

json::Object system_contract(std::string_view code, bool inhibited) {
    json::Object entry = balance_only_account("0");
    entry.set("nonce", "1");
    entry.set("code", code_text(code));
    if (inhibited) entry.set("storage", inhibitor_storage());
    return entry;
}

}  // namespace

std::string zero_hash_hex(int depth) {
    Hash node{};
    for (int i = 0; i < depth; ++i) {
        std::array<std::uint8_t, 64> pair;
        std::copy(node.begin(), node.end(), pair.begin());
        std::copy(node.begin(), node.end(), pair.begin() + 32);
        CryptoPP::SHA256().CalculateDigest(node.data(), pair.data(), pair.size());
    }
    return hex_text(node);
}

json::Object builtin_accounts(const config::Node& deposit_address, std::string_view where) {
    json::Object accounts;
    for (unsigned i = 0; i < 256; ++i) {
        std::string key = slot_key(i);
        key.erase(2, 24);  // a 20-byte address: the low 40 of the 64 digits
        accounts.set(key, balance_only_account("1"));
    }

    json::Object deposit = balance_only_account("0");
    deposit.set("code", code_text(data::DEPOSIT_CONTRACT_HEX));
    deposit.set("storage", deposit_contract_storage());
    accounts.set(json_key(deposit_address, where), std::move(deposit));

    // EIP-55 forms of the system contract addresses, as the EIPs publish them.
    accounts.set("0x000F3df6D732807Ef1319fB7B8bB8522d0Beac02",
                 system_contract(data::EIP4788_HEX, false));
    accounts.set("0x0000F90827F1C53a10cb7A02335B175320002935",
                 system_contract(data::EIP2935_HEX, false));
    accounts.set("0x00000961Ef480Eb55e80D19ad83579A64c007002",
                 system_contract(data::EIP7002_HEX, true));
    accounts.set("0x0000BBdDc7CE488642fb579F8B00f3a590007251",
                 system_contract(data::EIP7251_HEX, true));
    return accounts;
}

json::Object account_table(const config::Document& config) {
    const config::Node& deposit = config.need("deposit_contract_address");
    return builtin_accounts(deposit, config.locate("deposit_contract_address", deposit));
}

void add_amsterdam_accounts(json::Object& accounts) {
    for (const data::ForkAccount& fork_account : data::AMSTERDAM_ACCOUNTS) {
        const bool held = std::any_of(accounts.begin(), accounts.end(), [&](const json::Member& m) {
            return equal_ignoring_case(m.key.text(), fork_account.address);
        });
        if (!held)
            accounts.set(std::string(fork_account.address),
                         system_contract(*fork_account.code, false));
    }
}

}  // namespace vardel
