// The format profile: where one client format differs from the others. Each format defines its
// profile in its own folder under formats/. What the three formats share the core writes itself:
// the account members (`balance`, `code`, `storage`, `nonce`, `secretKey`) and the fork keys that
// every client spells alike (`terminalTotalDifficulty`, `blobSchedule` and its entries).
#pragma once

#include <gmpxx.h>

#include <string_view>

#include "core/config/config.hpp"
#include "core/genesis/fork_schedule.hpp"
#include "core/genesis/genesis_origin.hpp"
#include "core/json/value.hpp"

namespace vardel {

/// A change that a format makes to the whole document. `origin` names the document in the
/// diagnostics of a member that is missing or of the wrong kind.
///
/// No change after the document is loaded may read or change a named network's account
/// container: the reader keeps it as text (json::Kind::kept), which the writer prints from the
/// file, and json::object_member refuses a step that asks for it.
using DocumentTouch = void (*)(json::Value& document, const GenesisOrigin& origin);

/// Everything in which one generator differs from the others.
struct FormatProfile {
    std::string_view program;            ///< the program's name, for diagnostics only
    std::string_view named_file;         ///< file name of the format's named-network genesis
    std::string_view account_container;  ///< top-level key of the accounts
    std::string_view fork_container;     ///< top-level key of the fork settings
    ForkForms fork_forms;                ///< key names and value forms of the fork schedule
    /// Builds the custom-network document, built-in accounts included; `chain_id` is the
    /// converted value that classified the chain.
    json::Value (*build_template)(const config::Document& config,
                                  const mpz_class& chain_id) = nullptr;
    /// Every network: the last change, after the fork schedule.
    DocumentTouch final_touch = nullptr;
};

}  // namespace vardel
