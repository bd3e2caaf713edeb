// The execution genesis block of a custom network, built in this process as windrel's output
// describes it and hashed as vardel-hash hashes that output: the consensus side's view of the
// execution layer, with no genesis file printed or read.
#pragma once

#include "core/config/config.hpp"
#include "core/execution/block_header.hpp"
#include "core/network/network.hpp"

namespace vardel {

struct ExecutionGenesisBlock {
    execution::BlockHeader header;
    execution::Hash32 hash{};  ///< block_hash(header)
};

/// The genesis block of the configured custom network: the account container the generators
/// build (built-in, premine, listed and Amsterdam's accounts) read as Geth and Besu read
/// windrel's alloc, the template's header values, the timestamp and gas limit as both read
/// windrel's text of them, and the forks the network has active at the block. Refuses what
/// windrel refuses (check_fork_schedule), fails naming chain_id on a named network, whose
/// genesis is published, and as vardel-hash fails on windrel's output for a value the clients
/// refuse or read differently.
ExecutionGenesisBlock execution_genesis_block(const network::Network& network);

}  // namespace vardel
