// The files of a devnet folder: the execution clients' genesis in each format (el/), the consensus
// clients' testnet folder (cl/); the validator clients' keys (keys/) are to come.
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

/// Every file a run writes, in the order it writes them.
inline constexpr std::array<std::string_view, 11> DEVNET_FILES = {
    "el/genesis.json",
    "el/besu.json",
    "el/chainspec.json",
    "cl/config.yaml",
    "cl/genesis.ssz",
    "cl/deposit_contract_block.txt",
    "cl/deposit_contract_block_hash.txt",
    "cl/deposit_contract.txt",
    "cl/genesis_validators_root.txt",
    "cl/bootstrap_nodes.txt",
    "cl/bootstrap_nodes.yaml",
};

/// el/genesis.json, el/besu.json and el/chainspec.json: what windrel, quarnel and ovalith print
/// for `config`, byte for byte. The network must be a custom one.
std::vector<DevnetFile> execution_files(const config::Document& config);

/// The consensus testnet folder of `genesis`, its bootstrap nodes `enrs`.
std::vector<DevnetFile> consensus_files(const beacon::ConsensusGenesis& genesis,
                                        std::span<const std::string> enrs);

}  // namespace vardel::devnet
