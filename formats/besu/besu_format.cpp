#include "formats/besu/besu_format.hpp"

#include "formats/common/genesis_layout.hpp"

namespace vardel::besu {

namespace {

// Besu still reads the ethash section to pick its consensus engine, so every document gets one,
// a named network's included.
void add_ethash_section(json::Value& document, const GenesisOrigin& origin) {
    json::object_member(document, origin.document_name(), "config", "ethash")
        .set("ethash", json::Object());
}

}  // namespace

json::Value build_template(const config::Document& config, const mpz_class& chain_id) {
    return formats::client_genesis_template(
        config, chain_id, {.merge_block_key = "preMergeForkBlock", .base_fee_per_gas = true});
}

constinit const FormatProfile PROFILE{
    .program = "quarnel",
    .named_file = "besu_genesis.json",
    .account_container = "alloc",
    .fork_container = "config",
    .fork_forms = formats::client_fork_forms(nullptr),
    .build_template = build_template,
    .final_touch = add_ethash_section,
};

}  // namespace vardel::besu
