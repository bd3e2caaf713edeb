#include "formats/geth/geth_format.hpp"

#include "formats/common/genesis_layout.hpp"

namespace vardel::geth {

json::Value build_template(const config::Document& config, const mpz_class& chain_id) {
    return formats::client_genesis_template(
        config, chain_id, {.merge_block_key = "mergeNetsplitBlock", .base_fee_per_gas = false});
}

const FormatProfile PROFILE{
    .program = "windrel",
    .named_file = "genesis.json",
    .account_container = "alloc",
    .fork_container = "config",
    .fork_forms = GETH_FORK_FORMS,
    .engine_ethash_touch = false,
    .config_ethash_touch = false,
    .build_template = build_template,
};

}  // namespace vardel::geth
