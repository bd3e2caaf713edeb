// The beacon block's header and body per fork (phase0 ... gloas beacon-chain), with the
// operations a body lists; the genesis state's latest block header holds the root of the
// genesis fork's empty body. Gloas makes the lists progressive and the attestations and the
// body ProgressiveContainers, and the body carries a bid for its payload instead of the payload.
#pragma once

#include <tuple>
#include <vector>

#include "core/consensus/builder.hpp"
#include "core/consensus/deposit.hpp"
#include "core/consensus/execution.hpp"

namespace vardel::consensus {

// A header has the same hash tree root as its block: SSZ builds a container's root from its
// fields' roots, and body_root sits where the whole body would. A signature over the block
// therefore holds for the header too.
struct BeaconBlockHeader {
    std::uint64_t slot = 0;
    std::uint64_t proposer_index = 0;
    Root parent_root{};
    Root state_root{};
    Root body_root{};

    // The tuple's order is the SSZ order: it fixes both the place of each field in the bytes and
    // its leaf in the Merkle tree, so entries cannot be swapped. Unshaped marks a type whose
    // fields are alike on every fork.
    static auto ssz_fields(ssz::Unshaped) {
        using S = BeaconBlockHeader;
        return std::tuple{ssz::field("slot", &S::slot, ssz::Uint64{}),
                          ssz::field("proposer_index", &S::proposer_index, ssz::Uint64{}),
                          ssz::field("parent_root", &S::parent_root, RootType{}),
                          ssz::field("state_root", &S::state_root, RootType{}),
                          ssz::field("body_root", &S::body_root, RootType{})};
    }
};

struct SignedBeaconBlockHeader {
    BeaconBlockHeader message;
    BLSSignature signature{};

    static auto ssz_fields(ssz::Unshaped) {
        using S = SignedBeaconBlockHeader;
        return std::tuple{ssz::field("message", &S::message, ssz::Container<BeaconBlockHeader>{}),
                          ssz::field("signature", &S::signature, SignatureType{})};
    }
};

struct Eth1Data {
    Root deposit_root{};
    std::uint64_t deposit_count = 0;
    Root block_hash{};

    static auto ssz_fields(ssz::Unshaped) {
        using S = Eth1Data;
        return std::tuple{ssz::field("deposit_root", &S::deposit_root, RootType{}),
                          ssz::field("deposit_count", &S::deposit_count, ssz::Uint64{}),
                          ssz::field("block_hash", &S::block_hash, RootType{})};
    }
};

struct Checkpoint {
    std::uint64_t epoch = 0;
    Root root{};

    static auto ssz_fields(ssz::Unshaped) {
        using S = Checkpoint;
        return std::tuple{ssz::field("epoch", &S::epoch, ssz::Uint64{}),
                          ssz::field("root", &S::root, RootType{})};
    }
};

// One vote in two parts: beacon_block_root is the head voted for, source and target the finality
// link. Validators that agree on all 128 bytes (8 + 8 + 32 + 40 + 40) sign the same message, which
// lets their signatures be aggregated.
struct AttestationData {
    std::uint64_t slot = 0;
    // Names the committee before Electra; from Electra on Attestation's committee_bits does so
    // instead, so that votes of different committees can have equal data.
    std::uint64_t index = 0;
    Root beacon_block_root{};
    Checkpoint source;
    Checkpoint target;

    static auto ssz_fields(ssz::Unshaped) {
        using S = AttestationData;
        return std::tuple{ssz::field("slot", &S::slot, ssz::Uint64{}),
                          ssz::field("index", &S::index, ssz::Uint64{}),
                          ssz::field("beacon_block_root", &S::beacon_block_root, RootType{}),
                          ssz::field("source", &S::source, ssz::Container<Checkpoint>{}),
                          ssz::field("target", &S::target, ssz::Container<Checkpoint>{})};
    }
};

/// Electra widens an attestation to the committees of a whole slot (EIP-7549); Gloas lifts
/// the limit (a progressive list has none).
inline std::uint64_t attesting_limit(const Shape& shape) {
    // Zero stands for no limit here, not for an empty list; both callers pass shape.layout()
    // beside it. Gloas is tested first because from(Fork::electra) holds for it too and would give
    // it a bounded size.
    if (shape.from(Fork::gloas)) return 0;
    // The limit is part of the type, not only a check on length: SSZ pads the Merkle tree up to
    // it, so a wrong one changes the root of even a short list. With the mainnet preset it goes
    // from 2048 to 2048 * 64 = 131072.
    return shape.from(Fork::electra)
               ? MAX_VALIDATORS_PER_COMMITTEE * shape.values().max_committees_per_slot
               : MAX_VALIDATORS_PER_COMMITTEE;
}

// An attestation with its participants written out as validator indices, so that its signature can
// be checked without computing committees. The consensus rules want the indices sorted and without
// repeats; the list type carries only their limit and layout.
struct IndexedAttestation {
    std::vector<std::uint64_t> attesting_indices;
    AttestationData data;
    BLSSignature signature{};

    static ssz::Layout ssz_layout(const Shape& shape) { return shape.layout(); }
    static auto ssz_fields(const Shape& shape) {
        using S = IndexedAttestation;
        return std::tuple{
            ssz::field("attesting_indices", &S::attesting_indices,
                       ssz::List<ssz::Uint64>{{}, attesting_limit(shape), shape.layout()}),
            ssz::field("data", &S::data, ssz::Container<AttestationData>{}),
            ssz::field("signature", &S::signature, SignatureType{})};
    }
};

// aggregation_bits is a Bitlist, whose length varies: SSZ marks its end with one extra set bit, so
// 8 votes take 9 bits, or 2 bytes. From Electra on, the bits of the committees chosen in
// committee_bits follow one another in committee order, so a bit's position has no meaning without
// committee_bits.
struct Attestation {
    std::vector<bool> aggregation_bits;
    AttestationData data;
    BLSSignature signature{};
    std::vector<bool> committee_bits;  ///< Electra on

    static ssz::Layout ssz_layout(const Shape& shape) { return shape.layout(); }
    static auto ssz_fields(const Shape& shape) {
        using S = Attestation;
        return std::tuple{ssz::field("aggregation_bits", &S::aggregation_bits,
                                     ssz::Bitlist{attesting_limit(shape), shape.layout()}),
                          ssz::field("data", &S::data, ssz::Container<AttestationData>{}),
                          ssz::field("signature", &S::signature, SignatureType{}),
                          ssz::field("committee_bits", &S::committee_bits,
                                     ssz::Bitvector{shape.values().max_committees_per_slot},
                                     shape.from(Fork::electra))};
    }
};

// Evidence that one proposer signed two different headers for the same slot. Headers are enough,
// as each has its block's root, and they keep the operation small: 2 * (112 + 96) = 416 bytes.
struct ProposerSlashing {
    SignedBeaconBlockHeader signed_header_1;
    SignedBeaconBlockHeader signed_header_2;

    static auto ssz_fields(ssz::Unshaped) {
        using S = ProposerSlashing;
        return std::tuple{ssz::field("signed_header_1", &S::signed_header_1,
                                     ssz::Container<SignedBeaconBlockHeader>{}),
                          ssz::field("signed_header_2", &S::signed_header_2,
                                     ssz::Container<SignedBeaconBlockHeader>{})};
    }
};

// Evidence of two conflicting votes; the validators at fault are those in both lists of
// attesting_indices. The shape is passed down because the limit and layout of that list depend on
// the fork. Both parts vary in size, so the encoding opens with two 4-byte offsets, the first of
// which is 8.
struct AttesterSlashing {
    IndexedAttestation attestation_1;
    IndexedAttestation attestation_2;

    static auto ssz_fields(const Shape& shape) {
        using S = AttesterSlashing;
        return std::tuple{ssz::field("attestation_1", &S::attestation_1,
                                     ssz::Container<IndexedAttestation, Shape>{shape}),
                          ssz::field("attestation_2", &S::attestation_2,
                                     ssz::Container<IndexedAttestation, Shape>{shape})};
    }
};

struct Deposit {
    std::vector<Root> proof;  ///< the Merkle branch, and the deposit count
    DepositData data;

    static auto ssz_fields(ssz::Unshaped) {
        using S = Deposit;
        // The deposit contract's tree is 32 levels deep and its root mixes in the deposit count,
        // as SSZ does with a list's length, so an encoded proof has exactly 32 + 1 = 33 roots.
        return std::tuple{ssz::field("proof", &S::proof,
                                     ssz::Vector<RootType>{{}, DEPOSIT_CONTRACT_TREE_DEPTH + 1}),
                          ssz::field("data", &S::data, ssz::Container<DepositData>{})};
    }
};

struct VoluntaryExit {
    std::uint64_t epoch = 0;
    std::uint64_t validator_index = 0;

    static auto ssz_fields(ssz::Unshaped) {
        using S = VoluntaryExit;
        return std::tuple{ssz::field("epoch", &S::epoch, ssz::Uint64{}),
                          ssz::field("validator_index", &S::validator_index, ssz::Uint64{})};
    }
};

struct SignedVoluntaryExit {
    VoluntaryExit message;
    BLSSignature signature{};

    static auto ssz_fields(ssz::Unshaped) {
        using S = SignedVoluntaryExit;
        return std::tuple{ssz::field("message", &S::message, ssz::Container<VoluntaryExit>{}),
                          ssz::field("signature", &S::signature, SignatureType{})};
    }
};

// A bit stands for a place in the sync committee, not for a validator index, and the one signature
// combines those of the places set. The Bitvector's length is the preset's committee size: 512
// bits on mainnet, so 64 + 96 = 160 bytes in all.
struct SyncAggregate {
    std::vector<bool> sync_committee_bits;
    BLSSignature sync_committee_signature{};

    static auto ssz_fields(const Shape& shape) {
        using S = SyncAggregate;
        return std::tuple{
            ssz::field("sync_committee_bits", &S::sync_committee_bits,
                       ssz::Bitvector{shape.values().sync_committee_size}),
            ssz::field("sync_committee_signature", &S::sync_committee_signature, SignatureType{})};
    }
};

// The validator's withdrawal credentials hold only a hash of from_bls_pubkey, so the change has to
// bring the whole key, both to match that hash and to check the signature.
struct BLSToExecutionChange {
    std::uint64_t validator_index = 0;
    BLSPubkey from_bls_pubkey{};
    ExecutionAddress to_execution_address{};

    static auto ssz_fields(ssz::Unshaped) {
        using S = BLSToExecutionChange;
        return std::tuple{
            ssz::field("validator_index", &S::validator_index, ssz::Uint64{}),
            ssz::field("from_bls_pubkey", &S::from_bls_pubkey, PubkeyType{}),
            ssz::field("to_execution_address", &S::to_execution_address, AddressType{})};
    }
};

struct SignedBLSToExecutionChange {
    BLSToExecutionChange message;
    BLSSignature signature{};

    static auto ssz_fields(ssz::Unshaped) {
        using S = SignedBLSToExecutionChange;
        return std::tuple{
            ssz::field("message", &S::message, ssz::Container<BLSToExecutionChange>{}),
            ssz::field("signature", &S::signature, SignatureType{})};
    }
};

// Keeps the members of different forks side by side, and ssz_fields picks those that count for a
// shape. A value in a member the fork does not have reaches neither the encoding nor the root, so
// code that fills a body has to go by the fork.
struct BeaconBlockBody {
    BLSSignature randao_reveal{};
    Eth1Data eth1_data;
    // Free bytes of the proposer's choice, not a hash: Root serves for its 32-byte size.
    Root graffiti{};
    std::vector<ProposerSlashing> proposer_slashings;
    std::vector<AttesterSlashing> attester_slashings;
    std::vector<Attestation> attestations;
    std::vector<Deposit> deposits;
    std::vector<SignedVoluntaryExit> voluntary_exits;
    SyncAggregate sync_aggregate;
    ExecutionPayload execution_payload;                                ///< up to Fulu
    std::vector<SignedBLSToExecutionChange> bls_to_execution_changes;  ///< Capella on
    std::vector<KZGCommitment> blob_kzg_commitments;                   ///< Deneb to Fulu
    ExecutionRequests execution_requests;                              ///< Electra to Fulu
    SignedExecutionPayloadBid signed_execution_payload_bid;            ///< Gloas on
    std::vector<PayloadAttestation> payload_attestations;              ///< Gloas on
    ExecutionRequests parent_execution_requests;                       ///< Gloas on

    static ssz::Layout ssz_layout(const Shape& shape) { return shape.layout(); }
    static auto ssz_fields(const Shape& shape) {
        using S = BeaconBlockBody;
        using ssz::Container;
        // An Electra attestation can cover a whole slot, so fewer are allowed: the mainnet limit
        // falls from 128 to 8, and the tree under the list from 7 levels to 3.
        const bool electra = shape.from(Fork::electra);
        const bool gloas = shape.from(Fork::gloas);
        // Entries follow the SSZ order, which new members must respect. The upper fork of between
        // is left out, so between(Fork::deneb, Fork::gloas) ends with Fulu. The payload's
        // condition is the opposite of the bid's, so a body encodes exactly one of the two.
        return std::tuple{
            ssz::field("randao_reveal", &S::randao_reveal, SignatureType{}),
            ssz::field("eth1_data", &S::eth1_data, Container<Eth1Data>{}),
            ssz::field("graffiti", &S::graffiti, RootType{}),
            ssz::field(
                "proposer_slashings", &S::proposer_slashings,
                limited_until_gloas(shape, MAX_PROPOSER_SLASHINGS, Container<ProposerSlashing>{})),
            ssz::field("attester_slashings", &S::attester_slashings,
                       limited_until_gloas(
                           shape, electra ? MAX_ATTESTER_SLASHINGS_ELECTRA : MAX_ATTESTER_SLASHINGS,
                           Container<AttesterSlashing, Shape>{shape})),
            ssz::field(
                "attestations", &S::attestations,
                limited_until_gloas(shape, electra ? MAX_ATTESTATIONS_ELECTRA : MAX_ATTESTATIONS,
                                    Container<Attestation, Shape>{shape})),
            ssz::field("deposits", &S::deposits,
                       limited_until_gloas(shape, MAX_DEPOSITS, Container<Deposit>{})),
            ssz::field(
                "voluntary_exits", &S::voluntary_exits,
                limited_until_gloas(shape, MAX_VOLUNTARY_EXITS, Container<SignedVoluntaryExit>{})),
            ssz::field("sync_aggregate", &S::sync_aggregate,
                       Container<SyncAggregate, Shape>{shape}),
            ssz::field("execution_payload", &S::execution_payload,
                       Container<ExecutionPayload, Shape>{shape}, !gloas),
            ssz::field("bls_to_execution_changes", &S::bls_to_execution_changes,
                       limited_until_gloas(shape, MAX_BLS_TO_EXECUTION_CHANGES,
                                           Container<SignedBLSToExecutionChange>{}),
                       shape.from(Fork::capella)),
            ssz::field("blob_kzg_commitments", &S::blob_kzg_commitments,
                       ssz::List<ssz::ByteVector<48>>{{}, MAX_BLOB_COMMITMENTS_PER_BLOCK},
                       shape.between(Fork::deneb, Fork::gloas)),
            ssz::field("execution_requests", &S::execution_requests,
                       Container<ExecutionRequests, Shape>{shape},
                       shape.between(Fork::electra, Fork::gloas)),
            ssz::field("signed_execution_payload_bid", &S::signed_execution_payload_bid,
                       Container<SignedExecutionPayloadBid>{}, gloas),
            ssz::field("payload_attestations", &S::payload_attestations,
                       progressive_list(Container<PayloadAttestation, Shape>{shape}), gloas),
            ssz::field("parent_execution_requests", &S::parent_execution_requests,
                       Container<ExecutionRequests, Shape>{shape}, gloas)};
    }
};

using BeaconBlockBodyType = ssz::Container<BeaconBlockBody, Shape>;

/// The fork's block body with every field at its default: no operations, an empty payload, a
/// sync aggregate of no bits; as the genesis state's latest block header refers to it.
BeaconBlockBody empty_block_body(const Shape& shape);

}  // namespace vardel::consensus
