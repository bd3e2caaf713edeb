#include "formats/chainspec/chainspec_format.hpp"

#include <string>

#include "core/genesis/builtin_accounts.hpp"
#include "core/genesis/template_header.hpp"
#include "core/text/hex.hpp"
#include "core/text/hex_quantity.hpp"
#include "formats/common/genesis_layout.hpp"

namespace vardel::chainspec {
namespace {

// Chainspec clients schedule each fork by the EIPs it brings, each under its own time key.
constexpr std::string_view CAPELLA_KEYS[] = {
    "eip4895TransitionTimestamp", "eip3651TransitionTimestamp", "eip3855TransitionTimestamp",
    "eip3860TransitionTimestamp"};
constexpr std::string_view DENEB_KEYS[] = {
    "eip4844TransitionTimestamp", "eip4788TransitionTimestamp", "eip1153TransitionTimestamp",
    "eip5656TransitionTimestamp", "eip6780TransitionTimestamp"};
constexpr std::string_view ELECTRA_KEYS[] = {
    "eip2537TransitionTimestamp", "eip2935TransitionTimestamp", "eip6110TransitionTimestamp",
    "eip7002TransitionTimestamp", "eip7251TransitionTimestamp", "eip7702TransitionTimestamp",
    "eip7623TransitionTimestamp"};
// Osaka's EIPs. Nethermind reads no time key for a BPO fork: its blob schedule entry says when.
constexpr std::string_view FULU_KEYS[] = {
    "eip7594TransitionTimestamp", "eip7823TransitionTimestamp", "eip7825TransitionTimestamp",
    "eip7883TransitionTimestamp", "eip7918TransitionTimestamp", "eip7934TransitionTimestamp",
    "eip7939TransitionTimestamp", "eip7951TransitionTimestamp"};

// Amsterdam's EIPs, in the order of Nethermind's own chainspecs. No `amsterdam` shorthand:
// older Nethermind releases do not read it.
constexpr std::string_view GLOAS_KEYS[] = {
    "eip2780TransitionTimestamp", "eip7708TransitionTimestamp", "eip7778TransitionTimestamp",
    "eip7843TransitionTimestamp", "eip7928TransitionTimestamp", "eip7954TransitionTimestamp",
    "eip7976TransitionTimestamp", "eip7981TransitionTimestamp", "eip8024TransitionTimestamp",
    "eip8037TransitionTimestamp", "eip8038TransitionTimestamp", "eip8246TransitionTimestamp",
    "eip8282TransitionTimestamp"};

/// Block numbers of the forks that every chainspec network has from genesis on.
constexpr std::string_view GENESIS_TRANSITIONS[] = {
    "eip150Transition",  "eip158Transition",  "eip160Transition",         "eip161abcTransition",
    "eip161dTransition", "eip155Transition",  "eip140Transition",         "eip211Transition",
    "eip214Transition",  "eip658Transition",  "eip145Transition",         "eip1014Transition",
    "eip1052Transition", "eip1283Transition", "eip1283DisableTransition", "eip152Transition",
    "eip1108Transition", "eip1344Transition", "eip1884Transition",        "eip2028Transition",
    "eip2200Transition", "eip2565Transition", "eip2929Transition",        "eip2930Transition",
    "eip1559Transition", "eip3198Transition", "eip3529Transition",        "eip3541Transition"};

// The format's fixed template, the same for every custom network: a gas-limit bound divisor of
// 0x400 (1024), extra data of at most 0xffff bytes, a gas limit of at least 0x1388 (5000) and
// contract code of at most 0x6000 bytes (24576, the EIP-170 limit).
json::Object params(const mpz_class& chain_id, const config::Document& config) {
    json::Object p;
    p.set("gasLimitBoundDivisor", "0x400");
    p.set("registrar", vardel::hex_text(execution::Address{}));
    p.set("accountStartNonce", "0x0");
    p.set("maximumExtraDataSize", "0xffff");
    p.set("minGasLimit", "0x1388");
    p.set("networkID", hex_quantity(chain_id));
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
    return config::hex_quantity(value, config.locate("genesis_timestamp", value));
}

json::Object genesis_header(const config::Document& config) {
    json::Object ethereum;
    ethereum.set("nonce", TEMPLATE_HEADER.nonce_text());
    ethereum.set("mixHash", TEMPLATE_HEADER.mix_hash_text());
    json::Object seal;
    seal.set("ethereum", std::move(ethereum));

    json::Object g;
    g.set("seal", std::move(seal));
    g.set("difficulty", TEMPLATE_HEADER.difficulty_text());
    g.set("author", TEMPLATE_HEADER.coinbase_text());
    g.set("timestamp", genesis_timestamp(config));
    g.set("parentHash", TEMPLATE_HEADER.parent_hash_text());
    g.set("extraData", TEMPLATE_HEADER.extra_data_text());
    g.set("gasLimit", gas_limit(config));
    return g;
}

// Numbers in the chainspec are hexadecimal text (a fork time of zero is the integer 0 in every
// format); configured ones are refused unless they are integers (or booleans, as 1 and 0).
json::Value hex_text(const mpz_class& value) {
    return hex_quantity(value);
}

json::Value hex_configured(const config::Node& value, std::string_view where,
                           config::AliasBudget& /*budget*/) {
    return config::hex_quantity(value, where);
}

}  // namespace

json::Value build_template(const config::Document& config, const mpz_class& chain_id) {
    json::Object p = params(chain_id, config);
    json::Object g = genesis_header(config);
    json::Object accounts = account_table(config);

    // Chainspec clients pick the consensus engine by the member of `engine`.
    json::Object engine;
    engine.set("Ethash", json::Object());

    json::Object document;
    document.set("name", "Testnet");
    document.set("engine", std::move(engine));
    document.set("params", std::move(p));
    document.set("genesis", std::move(g));
    document.set("accounts", std::move(accounts));
    document.set("nodes", json::Array());
    return document;
}

constinit const FormatProfile PROFILE{
    .program = "ovalith",
    .named_file = "chainspec.json",
    .account_container = "accounts",
    .fork_container = "params",
    .fork_forms = {.capella_keys = CAPELLA_KEYS,
                   .deneb_keys = DENEB_KEYS,
                   .electra_keys = ELECTRA_KEYS,
                   .fulu_keys = FULU_KEYS,
                   .bpo_keys = {},
                   .gloas_keys = GLOAS_KEYS,
                   // Nethermind reads the schedule as a set of entries ordered by time, and
                   // reads its numbers alike from hexadecimal text and integers.
                   .blob_schedule_array = true,
                   .numeric_blob_values = true,
                   .quantity = hex_text,
                   .configured = hex_configured},
    .build_template = build_template,
};

}  // namespace vardel::chainspec
