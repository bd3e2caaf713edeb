// Premine and extra allocations: accounts derived from the mnemonic, listed addresses and
// preloaded contracts, added to the account container of a custom network.
#pragma once

#include <string>
#include <string_view>

#include "core/config/config.hpp"
#include "core/json/json.hpp"

namespace vardel {

/// Every occurrence of "ETH" replaced by eighteen zeros, as text.
std::string expand_eth(std::string_view balance);

/// Step 7: one account per el_premine entry, under the EIP-55 address derived from `mnemonic`.
/// The mnemonic never appears in a diagnostic, whatever its kind or fault.
void add_premine_accounts(json::Object& accounts, const config::Document& config);

/// Sets `accounts[addr]` to the allocation entry built from `account` (a balance text, or a
/// mapping with `balance` and optionally code, storage, nonce, secretKey). `where` begins
/// diagnostics; what the entry repeats through aliases is charged to `budget`.
void add_alloc_entry(json::Object& accounts, const config::Node& addr, const config::Node& account,
                     std::string_view where, config::AliasBudget& budget);

/// Steps 8 and 9: the entries of el_premine_addrs, then of additional_preloaded_contracts, with
/// one alias budget for both.
void add_listed_accounts(json::Object& accounts, const config::Document& config);

}  // namespace vardel
