#include "formats/chainspec/chainspec_format.hpp"

#include <string>

#include "formats/common/genesis_layout.hpp"

namespace vardel::chainspec {
namespace {

using formats::ZERO_ADDRESS;
using formats::ZERO_HASH;

/// Block numbers of the forks that every chainspec network has from genesis on.
constexpr std::string_view GENESIS_TRANSITIONS[] = {
    "eip150Transition",  "eip158Transition",  "eip160Transition",         "eip161abcTransition",
    "eip161dTransition", "eip155Transition",  "eip140Transition",         "eip211Transition",
    "eip214Transition",  "eip658Transition",  "eip145Transition",         "eip1014Transition",
    "eip1052Transition", "eip1283Transition", "eip1283DisableTransition", "eip152Transition",
    "eip1108Transition", "eip1344Transition", "eip1884Transition",        "eip2028Transition",
    "eip2200Transition", "eip2565Transition", "eip2929Transition",        "eip2930Transition",
    "eip1559Transition", "eip3198Transition", "eip3529Transition",        "eip3541Transition"};

json::Object params(const mpz_class& chain_id, const config::Document& config) {
    json::Object p;
    p.set("gasLimitBoundDivisor", "0x400");
    p.set("registrar", ZERO_ADDRESS);
    p.set("accountStartNonce", "0x0");
    p.set("maximumExtraDataSize", "0xffff");
    p.set("minGasLimit", "0x1388");
    p.set("networkID", json::hex_quantity(chain_id));
    p.set("MergeForkIdTransition", "0x0");
    p.set("maxCodeSize", "0x6000");
    p.set("maxCodeSizeTransition", "0x0");
    for (std::string_view key : GENESIS_TRANSITIONS)
        p.set(std::string(key), "0x0");
    p.set("depositContractAddress", formats::deposit_contract_address(config));
    return p;
}

/// The genesis timestamp goes to hex unconverted, so it must be a YAML integer.
std::string genesis_timestamp(const config::Document& config) {
    const config::Node& value = config.need("genesis_timestamp");
    const std::string where = config.locate("genesis_timestamp", value);
    return json::hex_quantity(config::verbatim_copy(value, where), where);
}

json::Object genesis_header(const config::Document& config) {
    json::Object ethereum;
    ethereum.set("nonce", "0x1234");
    ethereum.set("mixHash", ZERO_HASH);
    json::Object seal;
    seal.set("ethereum", std::move(ethereum));

    json::Object g;
    g.set("seal", std::move(seal));
    g.set("difficulty", "0x0");
    g.set("author", ZERO_ADDRESS);
    g.set("timestamp", genesis_timestamp(config));
    g.set("parentHash", ZERO_HASH);
    g.set("extraData", "");
    g.set("gasLimit", formats::gas_limit(config));
    return g;
}

}  // namespace

json::Value build_template(const config::Document& config, const mpz_class& chain_id) {
    json::Object p = params(chain_id, config);
    json::Object g = genesis_header(config);
    json::Object accounts = formats::account_table(config);

    json::Object document;
    document.set("name", "Testnet");
    document.set("engine", json::Object());
    document.set("params", std::move(p));
    document.set("genesis", std::move(g));
    document.set("accounts", std::move(accounts));
    document.set("nodes", json::Array());
    return document;
}

const FormatProfile PROFILE{
    .program = "ovalith",
    .named_file = "chainspec.json",
    .account_container = "accounts",
    .fork_container = "params",
    .fork_forms = CHAINSPEC_FORK_FORMS,
    .engine_ethash_touch = true,
    .config_ethash_touch = false,
    .build_template = build_template,
};

}  // namespace vardel::chainspec
