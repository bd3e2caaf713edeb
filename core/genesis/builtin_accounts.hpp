// The accounts every custom-network genesis starts with.
#pragma once

#include <string_view>

#include "core/config/config.hpp"
#include "core/json/value.hpp"

namespace vardel {

/// The built-in accounts table: 256 one-wei placeholder accounts, the deposit contract under
/// `deposit_address` (with its zero-hash storage), then the EIP-4788, EIP-2935, EIP-7002 and
/// EIP-7251 system contracts. `where` names the deposit address in diagnostics.
json::Object builtin_accounts(const config::Node& deposit_address, std::string_view where);

/// builtin_accounts under the configured deposit_contract_address: the account container that
/// every custom network's genesis starts from.
json::Object account_table(const config::Document& config);

/// zerohash[i] for i = 0..31: zerohash[0] is 32 zero bytes, zerohash[i] is the SHA-256 of the
/// 64 bytes zerohash[i-1] ‖ zerohash[i-1]. As "0x" and 64 lowercase hex digits.
std::string zero_hash_hex(int depth);

/// Adds Amsterdam's accounts (data::AMSTERDAM_ACCOUNTS) after those of `accounts`, each as the
/// system contracts are written. An address that `accounts` already holds, in any letter case,
/// keeps the account it has: devnets often list the factory themselves.
void add_amsterdam_accounts(json::Object& accounts);

}  // namespace vardel
