/*
 * Describes the Geth format as a profile: the shared client layout with Geth's merge key and no
 * baseFeePerGas, plus a hook that flags a merge at genesis.
 */
#include "formats/geth/geth_format.hpp"

#include "formats/common/genesis_layout.hpp"

namespace vardel::geth {

namespace {

/// Geth learns from this flag that the merge happened before genesis.
void mark_terminal_difficulty_passed(json::Object& fork_container) {
    fork_container.set("terminalTotalDifficultyPassed", true);
}

}  // namespace

json::Value build_template(const config::Document& config, const mpz_class& chain_id) {
    return formats::client_genesis_template(
        config, chain_id, {.merge_block_key = "mergeNetsplitBlock", .base_fee_per_gas = false});
}

// constinit demands constant initialisation, so client_fork_forms must stay constexpr and other
// static initialisers can read the profile.
constinit const FormatProfile PROFILE{
    .program = "windrel",
    .named_file = "genesis.json",
    .account_container = "alloc",
    .fork_container = "config",
    .fork_forms = formats::client_fork_forms(mark_terminal_difficulty_passed),
    .build_template = build_template,
};

}  // namespace vardel::geth
