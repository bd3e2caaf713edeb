// Template parts that more than one client format shares.
#pragma once

#include <string>

#include "core/config/config.hpp"
#include "core/genesis/fork_schedule.hpp"
#include "core/json/value.hpp"

namespace vardel::formats {

/// depositContractAddress of the fork container: the configured value, copied verbatim.
json::Value deposit_contract_address(const config::Document& config);

// Besu and Geth name each fork by its execution-layer name.
inline constexpr std::string_view SHANGHAI_KEYS[] = {"shanghaiTime"};
inline constexpr std::string_view CANCUN_KEYS[] = {"cancunTime"};
inline constexpr std::string_view PRAGUE_KEYS[] = {"pragueTime"};
inline constexpr std::string_view OSAKA_KEYS[] = {"osakaTime"};
inline constexpr std::string_view BPO_KEYS[] = {"bpo1Time", "bpo2Time", "bpo3Time", "bpo4Time",
                                                "bpo5Time"};
static_assert(std::size(BPO_KEYS) == network::BPO_FORKS);
inline constexpr std::string_view AMSTERDAM_KEYS[] = {"amsterdamTime"};

/// A computed integer written as a JSON integer.
json::Value integer_quantity(const mpz_class& value);

/// A configured value written as configured, whatever its kind.
json::Value configured_verbatim(const config::Node& value, std::string_view where,
                                config::AliasBudget& budget);

/// The fork forms of the Besu/Geth layout: one time key per fork, integers and verbatim copies.
/// `merged_at_genesis` is what the format adds after a terminal total difficulty of zero.
constexpr ForkForms client_fork_forms(void (*merged_at_genesis)(json::Object&)) {
    return {.capella_keys = SHANGHAI_KEYS,
            .deneb_keys = CANCUN_KEYS,
            .electra_keys = PRAGUE_KEYS,
            .fulu_keys = OSAKA_KEYS,
            .bpo_keys = BPO_KEYS,
            .gloas_keys = AMSTERDAM_KEYS,
            .quantity = integer_quantity,
            .configured = configured_verbatim,
            .merged_at_genesis = merged_at_genesis};
}

/// What sets the Besu layout apart from the Geth one.
struct ClientGenesisVariant {
    std::string_view merge_block_key;  ///< twelfth key of config
    bool base_fee_per_gas;             ///< top-level baseFeePerGas after coinbase
};

/// The Besu/Geth layout: config (chain id, block-zero forks, deposit contract), alloc with the
/// built-in accounts, then the genesis header fields.
json::Value client_genesis_template(const config::Document& config, const mpz_class& chain_id,
                                    const ClientGenesisVariant& variant);

}  // namespace vardel::formats
