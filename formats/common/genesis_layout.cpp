/*
 * Builds the genesis layout that Besu and Geth share and supplies the value writers their fork
 * forms point to. client_genesis_template gathers chain settings, accounts, gas limit and
 * timestamp from the configuration, then joins them with the header constants; the variant carries
 * what differs between the clients. Verbatim copies draw on an alias budget, which for the deposit
 * contract is the document's own.
 */
#include "formats/common/genesis_layout.hpp"

#include <string>

#include "core/genesis/builtin_accounts.hpp"
#include "core/genesis/config_copy.hpp"
#include "core/genesis/template_header.hpp"

namespace vardel::formats {
namespace {

/// Pre-merge forks active from block 0 on every network these formats describe.
constexpr std::string_view BLOCK_ZERO_FORKS[] = {
    "homesteadBlock",      "eip150Block",     "eip155Block",   "eip158Block", "byzantiumBlock",
    "constantinopleBlock", "petersburgBlock", "istanbulBlock", "berlinBlock", "londonBlock"};

// Keys are set in their output order: chainId first, the ten forks second to eleventh, the
// variant's merge key twelfth, the deposit contract last.
json::Object chain_config(const config::Document& config, const mpz_class& chain_id,
                          const ClientGenesisVariant& variant) {
    json::Object c;
    c.set("chainId", chain_id);
    for (std::string_view key : BLOCK_ZERO_FORKS)
        c.set(std::string(key), mpz_class(0));
    c.set(std::string(variant.merge_block_key), mpz_class(0));
    c.set("depositContractAddress", deposit_contract_address(config));
    return c;
}

}  // namespace

json::Value integer_quantity(const mpz_class& value) {
    return value;
}

json::Value configured_verbatim(const config::Node& value, std::string_view where,
                                config::AliasBudget& budget) {
    return verbatim_copy(value, where, budget);
}

json::Value deposit_contract_address(const config::Document& config) {
    const config::Node& deposit = config.need("deposit_contract_address");
    // The same node goes to locate and to the copy, so the reported place matches the value
    // written.
    return verbatim_copy(deposit, config.locate("deposit_contract_address", deposit),
                         config.alias_budget());
}

json::Value client_genesis_template(const config::Document& config, const mpz_class& chain_id,
                                    const ClientGenesisVariant& variant) {
    // Configuration reads all happen before the first key is set, so reordering the keys below
    // does not change which bad setting is met first.
    json::Object chain = chain_config(config, chain_id, variant);
    json::Object alloc = account_table(config);
    const std::string gas = gas_limit(config);
    const std::string time = client_genesis_timestamp(config);

    json::Object document;
    // chain and alloc are moved into the document, so neither may be used afterwards.
    document.set("config", std::move(chain));
    document.set("alloc", std::move(alloc));
    document.set("coinbase", TEMPLATE_HEADER.coinbase_text());
    // Besu wants the London base fee of block 0 spelled out; the literal is its usual form.
    if (variant.base_fee_per_gas) document.set("baseFeePerGas", "0x3B9ACA00");
    document.set("difficulty", TEMPLATE_HEADER.difficulty_text());
    document.set("extraData", TEMPLATE_HEADER.extra_data_text());
    document.set("gasLimit", gas);
    document.set("nonce", TEMPLATE_HEADER.nonce_text());
    document.set("mixhash", TEMPLATE_HEADER.mix_hash_text());
    document.set("parentHash", TEMPLATE_HEADER.parent_hash_text());
    document.set("timestamp", time);
    return document;
}

}  // namespace vardel::formats
