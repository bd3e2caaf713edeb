#include "formats/besu/besu_format.hpp"

#include "formats/common/genesis_layout.hpp"

namespace vardel::besu {

json::Value build_template(const config::Document& config, const mpz_class& chain_id) {
    return formats::client_genesis_template(
        config, chain_id, {.merge_block_key = "preMergeForkBlock", .base_fee_per_gas = true});
}

// Besu still reads the ethash section to pick its consensus engine, so every document gets one.
const FormatProfile PROFILE{
    .program = "quarnel",
    .named_file = "besu_genesis.json",
    .account_container = "alloc",
    .fork_container = "config",
    .fork_forms = BESU_FORK_FORMS,
    .engine_ethash_touch = false,
    .config_ethash_touch = true,
    .build_template = build_template,
};

}  // namespace vardel::besu
