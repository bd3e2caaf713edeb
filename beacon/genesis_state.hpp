// The genesis BeaconState of a devnet, as Lodestar's initializeBeaconStateFromEth1 builds it from
// the genesis validators' deposits and the execution genesis block, for a genesis at Capella,
// Deneb, Electra or Fulu; at Fulu its proposer lookahead is filled as upgrade_to_fulu fills it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "beacon/chain_config.hpp"
#include "beacon/deposits.hpp"
#include "beacon/execution_header.hpp"
#include "core/ssz/ssz.hpp"

namespace vardel::beacon {

struct Validator {
    bls::PublicKey pubkey{};
    ssz::Root withdrawal_credentials{};
    std::uint64_t effective_balance = 0;
    bool slashed = false;
    std::uint64_t activation_eligibility_epoch = FAR_FUTURE_EPOCH;
    std::uint64_t activation_epoch = FAR_FUTURE_EPOCH;
    std::uint64_t exit_epoch = FAR_FUTURE_EPOCH;
    std::uint64_t withdrawable_epoch = FAR_FUTURE_EPOCH;
};

struct SyncCommittee {
    std::vector<bls::PublicKey> pubkeys;
    bls::PublicKey aggregate_pubkey{};
};

struct GenesisState {
    Fork fork = Fork::capella;  ///< the fork at genesis, which gives the state its fields
    Version fork_version{};
    std::uint64_t genesis_time = 0;
    ssz::Root genesis_validators_root{};
    ssz::Root body_root{};  ///< of the fork's empty block body, in the latest block header
    ssz::Root eth1_block_hash{};
    ssz::Root deposit_root{};
    std::uint64_t deposit_count = 0;
    std::vector<Validator> validators;
    std::vector<std::uint64_t> balances;
    SyncCommittee sync_committee;  ///< current and next alike at genesis
    ExecutionPayloadHeader execution_payload_header;
    std::vector<std::uint64_t> proposer_lookahead;  ///< Fulu on
};

/// The state after the genesis deposits (one per validator, each 32 ETH, valid) and the
/// activations at genesis.
GenesisState build_genesis_state(const ChainConfig& chain, std::span<const DepositData> deposits,
                                 const ExecutionPayloadHeader& execution_header);

/// The state's SSZ serialisation and hash tree root, with the fields of its fork and the
/// lengths of the chain's preset.
ssz::Bytes serialize(const GenesisState& state, const ChainConfig& chain);
ssz::Root hash_tree_root(const GenesisState& state, const ChainConfig& chain);

}  // namespace vardel::beacon
