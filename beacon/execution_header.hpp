// The execution genesis block as the consensus layer holds it: the header of the block that
// windrel prints for the same configuration, built and hashed in this process.
#pragma once

#include <array>
#include <cstdint>

#include "beacon/deposits.hpp"
#include "core/config/config.hpp"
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

/// The header of windrel's genesis block for `config`: the Geth genesis document is generated
/// and read back by vardel-hash's reader, as the Geth and Besu clients read it.
ExecutionPayloadHeader execution_genesis_header(const config::Document& config);

}  // namespace vardel::beacon
