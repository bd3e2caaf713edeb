#include "beacon/consensus_genesis.hpp"

#include <cstdint>
#include <utility>

#include "beacon/execution_header.hpp"
#include "beacon/genesis_state.hpp"
#include "beacon/validators.hpp"

namespace vardel::beacon {

ConsensusGenesis consensus_genesis(const config::Document& config, SigningProgress* progress) {
    const network::Network network = custom_network(config);
    ConsensusGenesis genesis;
    genesis.chain = read_chain_config(network);
    const ChainConfig& chain = genesis.chain;
    const Withdrawals withdrawals = read_withdrawals(config);
    const consensus::ExecutionPayload block = execution_genesis_payload(network);
    if (progress != nullptr) progress->total = chain.min_genesis_active_validator_count;
    // Each deposit leaves only its share of the state and its root behind, so that the deposits
    // (184 bytes each) are never held beside the validators (128) and the output.
    GenesisRegistry registry(chain.min_genesis_active_validator_count);
    sign_genesis_deposits(
        config, chain, withdrawals,
        [&](std::uint64_t i, const DepositData& deposit) { registry.add(i, deposit); },
        progress ? &progress->done : nullptr);
    const GenesisState state = build_genesis_state(chain, std::move(registry), block);
    genesis.genesis_state = serialize(state, chain);
    genesis.config_text = chain_config_text(chain);
    genesis.genesis_validators_root = state.state.genesis_validators_root;
    genesis.execution_block_hash = block.block_hash;
    return genesis;
}

}  // namespace vardel::beacon
