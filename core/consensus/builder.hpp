// Gloas's enshrined builders (EIP-7732, gloas beacon-chain): the builder registry and its
// payments, the bid a block carries for its execution payload, and the payload timeliness
// committee's attestations.
#pragma once

#include <tuple>
#include <vector>

#include "core/consensus/execution.hpp"

namespace vardel::consensus {

using KZGCommitment = std::array<std::uint8_t, 48>;

// Registry entry of a builder, kept in BeaconState::builders. Bids and pending withdrawals name a
// builder by its builder_index, not by its pubkey, and the entry doesn't store that number itself,
// so moving entries within the registry would redirect them to another builder.
struct Builder {
    BLSPubkey pubkey{};
    std::uint8_t version = 0;
    ExecutionAddress execution_address{};
    std::uint64_t balance = 0;
    std::uint64_t deposit_epoch = 0;
    // Starts at zero, unlike the epochs of a Validator, which start at FAR_FUTURE_EPOCH. Whoever
    // creates an entry for a builder that is not exiting has to set this explicitly.
    std::uint64_t withdrawable_epoch = 0;

    // Taking ssz::Unshaped instead of a Shape declares one layout for all forks and presets, and
    // lets the type satisfy ForkIndependent. The order of the tuple fixes both the serialized
    // bytes and the leaf positions under the root, so a reordering changes both.
    static auto ssz_fields(ssz::Unshaped) {
        using S = Builder;
        return std::tuple{ssz::field("pubkey", &S::pubkey, PubkeyType{}),
                          ssz::field("version", &S::version, ssz::Uint8{}),
                          ssz::field("execution_address", &S::execution_address, AddressType{}),
                          ssz::field("balance", &S::balance, ssz::Uint64{}),
                          ssz::field("deposit_epoch", &S::deposit_epoch, ssz::Uint64{}),
                          ssz::field("withdrawable_epoch", &S::withdrawable_epoch, ssz::Uint64{})};
    }
};

// Used in two places: nested in a BuilderPendingPayment, and directly in
// BeaconState::builder_pending_withdrawals. A change to its fields changes the encoding of both.
struct BuilderPendingWithdrawal {
    ExecutionAddress fee_recipient{};
    // In Gwei, like the other balances and amounts of the consensus layer.
    std::uint64_t amount = 0;
    std::uint64_t builder_index = 0;

    static auto ssz_fields(ssz::Unshaped) {
        using S = BuilderPendingWithdrawal;
        return std::tuple{ssz::field("fee_recipient", &S::fee_recipient, AddressType{}),
                          ssz::field("amount", &S::amount, ssz::Uint64{}),
                          ssz::field("builder_index", &S::builder_index, ssz::Uint64{})};
    }
};

// The state holds these in a vector of fixed length, 2 * slots_per_epoch: 64 entries on mainnet,
// 16 on minimal. A vector has no absent entries, so a slot without a payment is an all-zero value
// of this type.
struct BuilderPendingPayment {
    std::uint64_t weight = 0;
    BuilderPendingWithdrawal withdrawal;
    std::uint64_t proposer_index = 0;

    static auto ssz_fields(ssz::Unshaped) {
        using S = BuilderPendingPayment;
        return std::tuple{
            ssz::field("weight", &S::weight, ssz::Uint64{}),
            ssz::field("withdrawal", &S::withdrawal, ssz::Container<BuilderPendingWithdrawal>{}),
            ssz::field("proposer_index", &S::proposer_index, ssz::Uint64{})};
    }
};

/// A builder's commitment to the execution payload of a slot; the state keeps the latest one.
struct ExecutionPayloadBid {
    // An execution-layer block hash, while parent_block_root is the root of a beacon block. Both
    // have the type Root, so the compiler does not catch the two being swapped.
    Root parent_block_hash{};
    Root parent_block_root{};
    Root block_hash{};
    Root prev_randao{};
    ExecutionAddress fee_recipient{};
    std::uint64_t gas_limit = 0;
    std::uint64_t builder_index = 0;
    std::uint64_t slot = 0;
    std::uint64_t value = 0;
    std::uint64_t execution_payment = 0;
    // Encoded as a progressive list, so the type sets no limit on the number of commitments; a
    // bound has to come from the code that checks a bid.
    std::vector<KZGCommitment> blob_kzg_commitments;
    // Commits to the requests by their root, so their lists are not part of the bid.
    Root execution_requests_root{};

    // Fixed rather than asked of a Shape, since the bid has one form. It agrees with
    // Shape::layout(), which is progressive from Gloas on, the fork at which the bid joins the
    // state.
    static ssz::Layout ssz_layout(ssz::Unshaped) { return ssz::Layout::progressive; }
    static auto ssz_fields(ssz::Unshaped) {
        using S = ExecutionPayloadBid;
        return std::tuple{
            ssz::field("parent_block_hash", &S::parent_block_hash, RootType{}),
            ssz::field("parent_block_root", &S::parent_block_root, RootType{}),
            ssz::field("block_hash", &S::block_hash, RootType{}),
            ssz::field("prev_randao", &S::prev_randao, RootType{}),
            ssz::field("fee_recipient", &S::fee_recipient, AddressType{}),
            ssz::field("gas_limit", &S::gas_limit, ssz::Uint64{}),
            ssz::field("builder_index", &S::builder_index, ssz::Uint64{}),
            ssz::field("slot", &S::slot, ssz::Uint64{}),
            ssz::field("value", &S::value, ssz::Uint64{}),
            ssz::field("execution_payment", &S::execution_payment, ssz::Uint64{}),
            ssz::field("blob_kzg_commitments", &S::blob_kzg_commitments,
                       progressive_list<ssz::ByteVector<48>>()),
            ssz::field("execution_requests_root", &S::execution_requests_root, RootType{})};
    }
};

// The signed form that travels with a block; the state stores the bare message as
// latest_execution_payload_bid, without the signature.
struct SignedExecutionPayloadBid {
    ExecutionPayloadBid message;
    BLSSignature signature{};

    static auto ssz_fields(ssz::Unshaped) {
        using S = SignedExecutionPayloadBid;
        return std::tuple{ssz::field("message", &S::message, ssz::Container<ExecutionPayloadBid>{}),
                          ssz::field("signature", &S::signature, SignatureType{})};
    }
};

// The vote that the committee members sign. Its two flags are separate because a payload can be
// present while its blob data is not. The encoding has a fixed size: 32 + 8 + 1 + 1 = 42 bytes.
struct PayloadAttestationData {
    Root beacon_block_root{};
    std::uint64_t slot = 0;
    bool payload_present = false;
    bool blob_data_available = false;

    static auto ssz_fields(ssz::Unshaped) {
        using S = PayloadAttestationData;
        return std::tuple{
            ssz::field("beacon_block_root", &S::beacon_block_root, RootType{}),
            ssz::field("slot", &S::slot, ssz::Uint64{}),
            ssz::field("payload_present", &S::payload_present, ssz::Boolean{}),
            ssz::field("blob_data_available", &S::blob_data_available, ssz::Boolean{})};
    }
};

struct PayloadAttestation {
    // One bit per seat of the committee. It starts empty, so it has to be resized to the preset's
    // ptc_size before it matches the Bitvector declared below.
    std::vector<bool> aggregation_bits;
    PayloadAttestationData data;
    BLSSignature signature{};

    static ssz::Layout ssz_layout(const Shape&) { return ssz::Layout::progressive; }
    // Needs a Shape because the number of bits depends on the preset: 512 bits, or 64 bytes, on
    // mainnet and 16 bits, or 2 bytes, on minimal.
    static auto ssz_fields(const Shape& shape) {
        using S = PayloadAttestation;
        return std::tuple{ssz::field("aggregation_bits", &S::aggregation_bits,
                                     ssz::Bitvector{shape.values().ptc_size}),
                          ssz::field("data", &S::data, ssz::Container<PayloadAttestationData>{}),
                          ssz::field("signature", &S::signature, SignatureType{})};
    }
};

}  // namespace vardel::consensus
