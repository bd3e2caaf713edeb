/*
 * Translates the execution layer's genesis header into the payload type of the consensus layer.
 * execution_genesis_payload has the core build the block, then hands its header and hash to
 * genesis_payload, which rejects extra data that is too long before it copies a field.
 */
#include "beacon/execution_header.hpp"

#include <algorithm>

#include "core/failure.hpp"
#include "core/genesis/execution_block.hpp"

namespace vardel::beacon {
namespace {

/// The little-endian uint256 of the consensus layer.
consensus::Root little_endian(const execution::Uint256& value) {
    consensus::Root out{};
    // The header keeps its most significant byte first. Reversed, the value 7 becomes the byte 7
    // followed by 31 zeros.
    std::reverse_copy(value.big_endian.begin(), value.big_endian.end(), out.begin());
    return out;
}

}  // namespace

consensus::ExecutionPayload genesis_payload(const execution::BlockHeader& header,
                                            const execution::Hash32& block_hash) {
    // The consensus layer's ExtraData is a list of at most 32 bytes.
    constexpr std::size_t MAX_EXTRA_DATA_BYTES = 32;
    if (header.extra_data.size() > MAX_EXTRA_DATA_BYTES)
        throw Failure("the execution genesis block's extraData is longer than 32 bytes");

    consensus::ExecutionPayload out;
    out.parent_hash = header.parent_hash;
    out.fee_recipient = header.coinbase;
    out.state_root = header.state_root;
    out.receipts_root = header.receipts_root;
    out.logs_bloom = header.logs_bloom;
    // Since the merge the header's mix hash field carries the randao value (EIP-4399), hence the
    // different names.
    out.prev_randao = header.mix_hash;
    out.block_number = header.number;
    out.gas_limit = header.gas_limit;
    out.gas_used = header.gas_used;
    out.timestamp = header.timestamp;
    out.extra_data.assign(header.extra_data.begin(), header.extra_data.end());
    out.base_fee_per_gas = little_endian(header.base_fee_per_gas.value_or(execution::Uint256{}));
    // Taken as given and not recomputed from the header, so the caller must pass the hash that
    // belongs to it.
    out.block_hash = block_hash;
    out.blob_gas_used = header.blob_gas_used.value_or(0);
    out.excess_blob_gas = header.excess_blob_gas.value_or(0);
    return out;
}

consensus::ExecutionPayload execution_genesis_payload(const network::Network& network) {
    const ExecutionGenesisBlock block = execution_genesis_block(network);
    return genesis_payload(block.header, block.hash);
}

}  // namespace vardel::beacon
