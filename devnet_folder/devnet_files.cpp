#include "devnet_folder/devnet_files.hpp"

#include "core/genesis/run.hpp"
#include "core/json/write.hpp"
#include "core/text/hex.hpp"
#include "devnet_folder/bootnodes.hpp"
#include "formats/besu/besu_format.hpp"
#include "formats/chainspec/chainspec_format.hpp"
#include "formats/geth/geth_format.hpp"

namespace vardel::devnet {
namespace {

/// The document and the line feed that the generator prints.
std::string generated(const FormatProfile& profile, const config::Document& config) {
    return json::format_document(generate_genesis(profile, config, NAMED_NETWORK_FOLDER)) + "\n";
}

std::string as_text(const ssz::Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

/// A root as the clients print and parse one: "0x" and 64 lowercase digits, one line.
std::string root_line(const ssz::Root& root) {
    return hex_text(root) + "\n";
}

}  // namespace

std::vector<DevnetFile> execution_files(const config::Document& config) {
    std::vector<DevnetFile> files;
    files.push_back({GETH_GENESIS, generated(geth::PROFILE, config)});
    files.push_back({BESU_GENESIS, generated(besu::PROFILE, config)});
    files.push_back({CHAINSPEC, generated(chainspec::PROFILE, config)});
    return files;
}

std::vector<DevnetFile> testnet_files(const beacon::ConsensusGenesis& genesis,
                                      std::span<const std::string> enrs) {
    std::vector<DevnetFile> files;
    // The deposit contract is in the genesis block's state: block 0, whose hash is the block's.
    files.push_back({DEPOSIT_CONTRACT_BLOCK, "0\n"});
    files.push_back({DEPOSIT_CONTRACT_BLOCK_HASH, root_line(genesis.execution_block_hash)});
    files.push_back({DEPOSIT_CONTRACT, genesis.chain.deposit_contract_address + "\n"});
    files.push_back({GENESIS_VALIDATORS_ROOT, root_line(genesis.genesis_validators_root)});
    files.push_back({BOOTSTRAP_NODES_TEXT, bootstrap_nodes_text(enrs)});
    files.push_back({BOOTSTRAP_NODES_YAML, bootstrap_nodes_yaml(enrs)});
    return files;
}

}  // namespace vardel::devnet
