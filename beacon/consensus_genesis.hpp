// The consensus layer's side of a devnet from the generators' configuration, computed once for
// every program that writes it: the chain config, the genesis state and the roots that tie it to
// the execution side.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "beacon/chain_config.hpp"
#include "core/config/config.hpp"
#include "core/ssz/ssz.hpp"

namespace vardel::beacon {

/// How far the signing of a long run has come: `total` is set before the first deposit is
/// signed, `done` counts the deposits signed. Read from another thread while the run goes on.
struct SigningProgress {
    std::atomic<std::uint64_t> total{0};
    std::atomic<std::uint64_t> done{0};
};

struct ConsensusGenesis {
    ChainConfig chain;
    std::string config_text;   ///< config.yaml
    ssz::Bytes genesis_state;  ///< genesis.ssz
    ssz::Root genesis_validators_root{};
    ssz::Root execution_block_hash{};  ///< the execution genesis block's, as windrel prints it

    /// genesis.ssz as the bytes a file holds.
    std::string_view state_bytes() const noexcept {
        return {reinterpret_cast<const char*>(genesis_state.data()), genesis_state.size()};
    }
};

/// The chain config and genesis state of `config`'s network, which must be a custom one (see
/// custom_network). Throws vardel::Failure naming the key, never showing a secret.
ConsensusGenesis consensus_genesis(const config::Document& config,
                                   SigningProgress* progress = nullptr);

}  // namespace vardel::beacon
