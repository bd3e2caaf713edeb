// The files of a devnet folder: the execution clients' genesis in each format (el/), the consensus
// clients' testnet folder (cl/); the validator clients' keys (keys/) are devnet_keys.hpp's.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "beacon/consensus_genesis.hpp"
#include "core/config/config.hpp"

namespace vardel::devnet {

struct DevnetFile {
    std::string_view name;  ///< below the devnet folder
    std::string bytes;
};

inline constexpr std::string_view GETH_GENESIS = "el/genesis.json";
inline constexpr std::string_view BESU_GENESIS = "el/besu.json";
inline constexpr std::string_view CHAINSPEC = "el/chainspec.json";
inline constexpr std::string_view CHAIN_CONFIG = "cl/config.yaml";
inline constexpr std::string_view GENESIS_STATE = "cl/genesis.ssz";
inline constexpr std::string_view DEPOSIT_CONTRACT_BLOCK = "cl/deposit_contract_block.txt";
inline constexpr std::string_view DEPOSIT_CONTRACT_BLOCK_HASH =
    "cl/deposit_contract_block_hash.txt";
inline constexpr std::string_view DEPOSIT_CONTRACT = "cl/deposit_contract.txt";
inline constexpr std::string_view GENESIS_VALIDATORS_ROOT = "cl/genesis_validators_root.txt";
inline constexpr std::string_view BOOTSTRAP_NODES_TEXT = "cl/bootstrap_nodes.txt";
inline constexpr std::string_view BOOTSTRAP_NODES_YAML = "cl/bootstrap_nodes.yaml";

/// Every file a run writes.
inline constexpr std::array<std::string_view, 11> DEVNET_FILES = {GETH_GENESIS,
                                                                  BESU_GENESIS,
                                                                  CHAINSPEC,
                                                                  CHAIN_CONFIG,
                                                                  GENESIS_STATE,
                                                                  DEPOSIT_CONTRACT_BLOCK,
                                                                  DEPOSIT_CONTRACT_BLOCK_HASH,
                                                                  DEPOSIT_CONTRACT,
                                                                  GENESIS_VALIDATORS_ROOT,
                                                                  BOOTSTRAP_NODES_TEXT,
                                                                  BOOTSTRAP_NODES_YAML};

/// el/genesis.json, el/besu.json and el/chainspec.json: what windrel, quarnel and ovalith print
/// for `config`, byte for byte. The network must be a custom one.
std::vector<DevnetFile> execution_files(const config::Document& config);

/// The consensus testnet folder's files beside cl/config.yaml and cl/genesis.ssz, which are
/// `genesis`'s own (written from it, so that the state, of a gigabyte at the most validators, is
/// not copied): the deposit contract's block, block hash and address, the genesis validators
/// root, and the bootstrap nodes `enrs`.
std::vector<DevnetFile> testnet_files(const beacon::ConsensusGenesis& genesis,
                                      std::span<const std::string> enrs);

}  // namespace vardel::devnet
