// The execution genesis block as the consensus layer holds it: the typed header that the core
// builds for the configuration (core/genesis/execution_block.hpp), the block that windrel
// prints, copied field by field into an execution payload without transactions or withdrawals.
#pragma once

#include "core/consensus/execution.hpp"
#include "core/execution/block_header.hpp"
#include "core/network/network.hpp"

namespace vardel::beacon {

/// The execution genesis block of the network as the consensus layer's payload.
consensus::ExecutionPayload execution_genesis_payload(const network::Network& network);

/// The block of `header`, whose hash is `block_hash`, as an execution payload: its fields, and
/// no transactions or withdrawals. A field of a fork not active at the block is zero: the state
/// of the fork before it holds no such field.
consensus::ExecutionPayload genesis_payload(const execution::BlockHeader& header,
                                            const execution::Hash32& block_hash);

}  // namespace vardel::beacon
