// Premine and extra allocations: accounts derived from the mnemonic, listed addresses and
// preloaded contracts, added to the account container of a custom network.
#pragma once

#include <string>
#include <string_view>

#include "core/config/config.hpp"
#include "core/json/value.hpp"
#include "core/network/network.hpp"

namespace vardel {

/// Every occurrence of "ETH" replaced by eighteen zeros, as text.
std::string expand_eth(std::string_view balance);
/// expand_eth() written over `expanded`, whose memory serves again.
void expand_eth_into(std::string& expanded, std::string_view balance);

/// The premine: one account per el_premine entry, under the EIP-55 address derived from
/// `mnemonic` at the entry's path. The mnemonic never appears in a diagnostic, whatever its
/// kind or fault.
void add_premine_accounts(json::Object& accounts, const config::Document& config);

/// The listed accounts: the entries of el_premine_addrs, then of
/// additional_preloaded_contracts, each a balance text or a mapping with a balance, with one
/// alias budget for both lists. Their addresses, and balances written without ETH, view the
/// text of `config`, which must outlive them; a copy of them owns its text.
void add_listed_accounts(json::Object& accounts, const config::Document& config);

/// The accounts the configuration adds to a custom network's built-in ones: the premine, the
/// listed accounts, and Amsterdam's when gloas_fork_epoch is set. The generators and the
/// execution genesis block of vardel-beacon both add them here.
void add_configured_accounts(json::Object& accounts, const network::Network& network);

}  // namespace vardel
