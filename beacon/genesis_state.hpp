// The genesis BeaconState of a devnet, as Lodestar's initializeBeaconStateFromEth1 builds it from
// the genesis validators' deposits and the execution genesis block, for a genesis at Capella,
// Deneb, Electra, Fulu or Gloas; from Fulu on its proposer lookahead is filled as
// upgrade_to_fulu fills it, and at Gloas the execution block becomes the parent of the first
// payload (latest_block_hash and the genesis bid) and the PTC window is initialize_ptc_window's.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "beacon/chain_config.hpp"
#include "beacon/deposits.hpp"
#include "beacon/execution_header.hpp"
#include "core/consensus/consensus.hpp"
#include "core/ssz/ssz.hpp"

namespace vardel::beacon {

struct GenesisState {
    consensus::Shape
        shape;  ///< the fork at genesis, which gives the state its fields, and the preset
    consensus::BeaconState state;
};

/// The genesis validators as their deposits come, each deposit's share kept and its signature
/// dropped: the validator and balance the state holds, and the roots of the deposit and of the
/// validator, made where the deposit is (on the thread that signed it) instead of in one pass
/// over the whole registry afterwards.
struct GenesisRegistry {
    std::vector<consensus::Validator> validators;
    std::vector<std::uint64_t> balances;
    std::vector<ssz::Root> deposit_roots;
    std::vector<ssz::Root> validator_roots;

    explicit GenesisRegistry(std::uint64_t count);
    /// Deposit `index`; distinct indices may be added at the same time from different threads.
    void add(std::uint64_t index, const DepositData& deposit);
};

/// The state after the genesis deposits (one per validator, each 32 ETH, valid) and the
/// activations at genesis.
/// `execution_block` is the execution genesis block, whose header the state holds: its fields,
/// and the SSZ roots of its empty transaction and withdrawal lists.
GenesisState build_genesis_state(const ChainConfig& chain, std::span<const DepositData> deposits,
                                 const consensus::ExecutionPayload& execution_block);
/// The same state from the registry its deposits filled, whose roots it releases once used.
GenesisState build_genesis_state(const ChainConfig& chain, GenesisRegistry registry,
                                 const consensus::ExecutionPayload& execution_block);

/// The body of the genesis block: the genesis fork's empty body, which from Gloas on carries
/// the state's genesis bid. The state's latest block header holds its root.
consensus::BeaconBlockBody genesis_block_body(const GenesisState& genesis);

/// The state's latest block header with its state root filled: the header of the genesis
/// block, whose root the clients take as the genesis block root.
consensus::BeaconBlockHeader genesis_block_header(const GenesisState& genesis);

/// The state's SSZ serialisation and hash tree root, with the fields of its fork and the
/// lengths of its preset (the shape it was built with for `chain`).
ssz::Bytes serialize(const GenesisState& genesis, const ChainConfig& chain);
ssz::Root hash_tree_root(const GenesisState& genesis, const ChainConfig& chain);

}  // namespace vardel::beacon
