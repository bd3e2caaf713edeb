/*
 * Supplies the SSZ list types of a payload's transactions and withdrawals, and uses the same types
 * to reduce a payload to its header.
 */
#include "core/consensus/execution.hpp"

#include "core/consensus/block.hpp"

namespace vardel::consensus {

// The inner limit bounds the bytes of one transaction, the outer one their number. Limits set the
// depth of the padded tree, so changing one changes the root even of an empty list.
ssz::List<ssz::ByteList> transactions_type() {
    return {{MAX_BYTES_PER_TRANSACTION}, MAX_TRANSACTIONS_PER_PAYLOAD};
}

ssz::List<ssz::Container<Withdrawal>> withdrawals_type(const Shape& shape) {
    return {{}, shape.values().max_withdrawals_per_payload};
}

ExecutionPayloadHeader header_of(const ExecutionPayload& payload, const Shape& shape) {
    ExecutionPayloadHeader header;
    // Copies the shared base in one assignment, so a member added to ExecutionBlockFields reaches
    // the header without a change here.
    static_cast<ExecutionBlockFields&>(header) = payload;
    header.transactions_root = transactions_type().root(payload.transactions);
    // Computed for any fork; before Capella the header's ssz_fields leaves the field out of the
    // encoding.
    header.withdrawals_root = withdrawals_type(shape).root(payload.withdrawals);
    return header;
}

BeaconBlockBody empty_block_body(const Shape& shape) {
    BeaconBlockBody body;
    // The bitvector needs a bit per committee member, 512 on mainnet and 32 on minimal, while a
    // default vector is empty.
    body.sync_aggregate.sync_committee_bits.resize(shape.values().sync_committee_size);
    return body;
}

}  // namespace vardel::consensus
