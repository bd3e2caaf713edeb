// Template parts that more than one client format shares.
#pragma once

#include <string>

#include "core/config/config.hpp"
#include "core/json/json.hpp"

namespace vardel::formats {

/// "0x" and 40 zeros: the zero address of the header fields.
inline const std::string ZERO_ADDRESS = "0x" + std::string(40, '0');
/// "0x" and 64 zeros: the zero hash of the header fields.
inline const std::string ZERO_HASH = "0x" + std::string(64, '0');

/// depositContractAddress of the fork container: the configured value, copied verbatim.
json::Value deposit_contract_address(const config::Document& config);

/// The built-in accounts under the configured deposit contract address.
json::Object account_table(const config::Document& config);

/// gasLimit of every format: hex_quantity of the converted genesis_gaslimit when it is set,
/// else of 25000000.
std::string gas_limit(const config::Document& config);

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
