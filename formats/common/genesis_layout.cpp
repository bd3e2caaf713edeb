#include "formats/common/genesis_layout.hpp"

#include <string>

#include "core/genesis/builtin_accounts.hpp"
#include "core/genesis/config_copy.hpp"
#include "core/text/hex_quantity.hpp"

namespace vardel::formats {
namespace {

/// Pre-merge forks active from block 0 on every network these formats describe.
constexpr std::string_view BLOCK_ZERO_FORKS[] = {
    "homesteadBlock",      "eip150Block",     "eip155Block",   "eip158Block", "byzantiumBlock",
    "constantinopleBlock", "petersburgBlock", "istanbulBlock", "berlinBlock", "londonBlock"};

constexpr long DEFAULT_GAS_LIMIT = 25000000;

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
    return verbatim_copy(deposit, config.locate("deposit_contract_address", deposit),
                         config.alias_budget());
}

json::Object account_table(const config::Document& config) {
    const config::Node& deposit = config.need("deposit_contract_address");
    return builtin_accounts(deposit, config.locate("deposit_contract_address", deposit));
}

std::string gas_limit(const config::Document& config) {
    if (!config.is_set("genesis_gaslimit")) return hex_quantity(mpz_class(DEFAULT_GAS_LIMIT));
    const config::Node& value = config.need("genesis_gaslimit");
    return hex_quantity(
        config::integer_conversion(value, config.locate("genesis_gaslimit", value)));
}

json::Value client_genesis_template(const config::Document& config, const mpz_class& chain_id,
                                    const ClientGenesisVariant& variant) {
    json::Object chain = chain_config(config, chain_id, variant);
    json::Object alloc = account_table(config);
    const std::string gas = gas_limit(config);
    const config::Node& timestamp = config.need("genesis_timestamp");
    const std::string time =
        config::text_form(timestamp, config.locate("genesis_timestamp", timestamp));

    json::Object document;
    document.set("config", std::move(chain));
    document.set("alloc", std::move(alloc));
    document.set("coinbase", ZERO_ADDRESS);
    // Besu wants the London base fee of block 0 spelled out; the literal is its usual form.
    if (variant.base_fee_per_gas) document.set("baseFeePerGas", "0x3B9ACA00");
    document.set("difficulty", "0x0");
    document.set("extraData", "");
    document.set("gasLimit", gas);
    // The fixed nonce of the template, the same as the chainspec's.
    document.set("nonce", "0x1234");
    document.set("mixhash", ZERO_HASH);
    document.set("parentHash", ZERO_HASH);
    document.set("timestamp", time);
    return document;
}

}  // namespace vardel::formats
