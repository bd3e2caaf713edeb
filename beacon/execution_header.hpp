// The execution genesis block as the consensus layer holds it: the typed header that the core
// builds for the configuration (core/genesis/execution_block.hpp), the block that windrel
// prints, copied field by field.
#pragma once

#include <array>
#include <cstdint>

#include "beacon/deposits.hpp"
#include "core/execution/block_header.hpp"
#include "core/network/network.hpp"
#include "core/ssz/ssz.hpp"

namespace vardel::beacon {

struct ExecutionPayloadHeader {
    ssz::Root parent_hash{};
    ExecutionAddress fee_recipient{};
    ssz::Root state_root{};
    ssz::Root receipts_root{};
    std::array<std::uint8_t, 256> logs_bloom{};
    ssz::Root prev_randao{};
    std::uint64_t block_number = 0;
    std::uint64_t gas_limit = 0;
    std::uint64_t gas_used = 0;
    std::uint64_t timestamp = 0;
    ssz::Bytes extra_data;
    ssz::Root base_fee_per_gas{};  ///< uint256, little-endian
    ssz::Root block_hash{};
    ssz::Root transactions_root{};
    ssz::Root withdrawals_root{};
    std::uint64_t blob_gas_used = 0;
    std::uint64_t excess_blob_gas = 0;
};

/// The payload header of the execution genesis block of `config`.
ExecutionPayloadHeader execution_genesis_header(const network::Network& network);

/// `header`, whose block hash is `block_hash`, as the consensus layer holds it. A field of a
/// fork not active at the block is zero: the state of the fork before it holds no such field.
ExecutionPayloadHeader payload_header(const execution::BlockHeader& header,
                                      const execution::Hash32& block_hash);

}  // namespace vardel::beacon
