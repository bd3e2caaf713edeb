// The execution payload as the consensus layer holds it, per fork (bellatrix, capella, deneb
// beacon-chain): ExecutionPayload, ExecutionPayloadHeader, Withdrawal, and Electra's
// ExecutionRequests, which Gloas makes a ProgressiveContainer with the builders' requests.
#pragma once

#include <tuple>
#include <vector>

#include "core/consensus/preset.hpp"

namespace vardel::consensus {

using LogsBloom = std::array<std::uint8_t, BYTES_PER_LOGS_BLOOM>;
using LogsBloomType = ssz::ByteVector<BYTES_PER_LOGS_BLOOM>;

// Serves the payload's list and, from Gloas on, BeaconState::payload_expected_withdrawals, so both
// share one encoding.
struct Withdrawal {
    // A running number over the withdrawals of the whole chain, continued from
    // BeaconState::next_withdrawal_index; it is neither a position in the payload's list nor a
    // validator's index.
    std::uint64_t index = 0;
    std::uint64_t validator_index = 0;
    ExecutionAddress address{};
    std::uint64_t amount = 0;

    static auto ssz_fields(ssz::Unshaped) {
        using S = Withdrawal;
        return std::tuple{ssz::field("index", &S::index, ssz::Uint64{}),
                          ssz::field("validator_index", &S::validator_index, ssz::Uint64{}),
                          ssz::field("address", &S::address, AddressType{}),
                          ssz::field("amount", &S::amount, ssz::Uint64{})};
    }
};

/// Transaction: ByteList[MAX_BYTES_PER_TRANSACTION].
using Transaction = ssz::Bytes;
/// List[Transaction, MAX_TRANSACTIONS_PER_PAYLOAD].
ssz::List<ssz::ByteList> transactions_type();
/// List[Withdrawal, MAX_WITHDRAWALS_PER_PAYLOAD], the preset's.
ssz::List<ssz::Container<Withdrawal>> withdrawals_type(const Shape& shape);

/// The fields an ExecutionPayload and its header share up to block_hash, then the payload's
/// lists or the header's roots of them, then Deneb's blob gas: one list, of the fields common
/// to both, declared once below.
template <typename S>
auto execution_fields_before_lists() {
    // S is the payload or the header, and both inherit these members. A pointer such as
    // &S::parent_hash therefore has the type of a member of ExecutionBlockFields, not of S. The 13
    // fields keep their place in both forms, and a reordering here changes the roots of both at
    // once.
    return std::tuple{ssz::field("parent_hash", &S::parent_hash, RootType{}),
                      ssz::field("fee_recipient", &S::fee_recipient, AddressType{}),
                      ssz::field("state_root", &S::state_root, RootType{}),
                      ssz::field("receipts_root", &S::receipts_root, RootType{}),
                      ssz::field("logs_bloom", &S::logs_bloom, LogsBloomType{}),
                      ssz::field("prev_randao", &S::prev_randao, RootType{}),
                      ssz::field("block_number", &S::block_number, ssz::Uint64{}),
                      ssz::field("gas_limit", &S::gas_limit, ssz::Uint64{}),
                      ssz::field("gas_used", &S::gas_used, ssz::Uint64{}),
                      ssz::field("timestamp", &S::timestamp, ssz::Uint64{}),
                      ssz::field("extra_data", &S::extra_data, ssz::ByteList{MAX_EXTRA_DATA_BYTES}),
                      ssz::field("base_fee_per_gas", &S::base_fee_per_gas, ssz::Uint256{}),
                      ssz::field("block_hash", &S::block_hash, RootType{})};
}

// The last argument of a field says whether it is in the variant. For Capella, from(Fork::deneb)
// is false and both fields are left out, although the struct still has the members, at zero. For
// Deneb and later they close the container.
template <typename S>
auto execution_fields_after_lists(const Shape& shape) {
    return std::tuple{
        ssz::field("blob_gas_used", &S::blob_gas_used, ssz::Uint64{}, shape.from(Fork::deneb)),
        ssz::field("excess_blob_gas", &S::excess_blob_gas, ssz::Uint64{}, shape.from(Fork::deneb))};
}

/// The members both forms hold, in their order.
struct ExecutionBlockFields {
    // The order of the members in memory does not matter to SSZ; the order in the two tuples above
    // does. The blob gas members stand right after block_hash here, while in the encoding the
    // lists or their roots come between.
    Root parent_hash{};
    ExecutionAddress fee_recipient{};
    Root state_root{};
    Root receipts_root{};
    LogsBloom logs_bloom{};
    Root prev_randao{};
    std::uint64_t block_number = 0;
    std::uint64_t gas_limit = 0;
    std::uint64_t gas_used = 0;
    std::uint64_t timestamp = 0;
    // A plain byte vector that accepts any length; the limit of 32 bytes belongs to its SSZ type
    // in execution_fields_before_lists.
    ssz::Bytes extra_data;
    // The least significant byte comes first: a fee of 256 has a 1 at index 1 and zeros elsewhere.
    // A big-endian number from the execution layer has to be reversed before it is stored here.
    Root base_fee_per_gas{};  ///< uint256, little-endian
    Root block_hash{};
    std::uint64_t blob_gas_used = 0;    ///< Deneb on
    std::uint64_t excess_blob_gas = 0;  ///< Deneb on
};

// The full form, with the lists themselves. Withdrawals put into a payload before Capella are left
// out of its encoding, and so have no effect on its root.
struct ExecutionPayload : ExecutionBlockFields {
    std::vector<Transaction> transactions;
    std::vector<Withdrawal> withdrawals;  ///< Capella on

    // Splices the lists between the two shared runs of fields. That gives 13 + 1 = 14 fields for
    // Bellatrix, 15 for Capella with the withdrawals, and 17 from Deneb on with the blob gas.
    static auto ssz_fields(const Shape& shape) {
        using S = ExecutionPayload;
        return std::tuple_cat(
            execution_fields_before_lists<S>(),
            std::tuple{ssz::field("transactions", &S::transactions, transactions_type()),
                       ssz::field("withdrawals", &S::withdrawals, withdrawals_type(shape),
                                  shape.from(Fork::capella))},
            execution_fields_after_lists<S>(shape));
    }
};

// Has a root wherever the payload has a list. A container's root is built from the roots of its
// fields, so a header made by header_of has the same root as its payload under the same Shape.
// This holds as long as the two ssz_fields stay parallel in order and fork conditions.
struct ExecutionPayloadHeader : ExecutionBlockFields {
    Root transactions_root{};
    Root withdrawals_root{};  ///< Capella on

    static auto ssz_fields(const Shape& shape) {
        using S = ExecutionPayloadHeader;
        return std::tuple_cat(
            execution_fields_before_lists<S>(),
            std::tuple{ssz::field("transactions_root", &S::transactions_root, RootType{}),
                       ssz::field("withdrawals_root", &S::withdrawals_root, RootType{},
                                  shape.from(Fork::capella))},
            execution_fields_after_lists<S>(shape));
    }
};

/// The header of `payload`: its fields, and the roots of its lists.
ExecutionPayloadHeader header_of(const ExecutionPayload& payload, const Shape& shape);

// The fields of DepositData followed by an index, the running number that the deposit contract
// gives a deposit. It is not the index of a validator.
struct DepositRequest {
    BLSPubkey pubkey{};
    Root withdrawal_credentials{};
    std::uint64_t amount = 0;
    BLSSignature signature{};
    std::uint64_t index = 0;

    static auto ssz_fields(ssz::Unshaped) {
        using S = DepositRequest;
        return std::tuple{
            ssz::field("pubkey", &S::pubkey, PubkeyType{}),
            ssz::field("withdrawal_credentials", &S::withdrawal_credentials, RootType{}),
            ssz::field("amount", &S::amount, ssz::Uint64{}),
            ssz::field("signature", &S::signature, SignatureType{}),
            ssz::field("index", &S::index, ssz::Uint64{})};
    }
};

// Names the validator by its pubkey, so a lookup in the registry has to come before the request
// can be applied; the key may be unknown there.
struct WithdrawalRequest {
    ExecutionAddress source_address{};
    BLSPubkey validator_pubkey{};
    // In Gwei; zero is not an empty request but asks for the full exit of the validator
    // (EIP-7002).
    std::uint64_t amount = 0;

    static auto ssz_fields(ssz::Unshaped) {
        using S = WithdrawalRequest;
        return std::tuple{ssz::field("source_address", &S::source_address, AddressType{}),
                          ssz::field("validator_pubkey", &S::validator_pubkey, PubkeyType{}),
                          ssz::field("amount", &S::amount, ssz::Uint64{})};
    }
};

// Source and target are given by pubkey, whereas the PendingConsolidation that the state queues
// holds registry indices. Equal source and target keys ask for a switch to compounding credentials
// rather than for a merge (EIP-7251).
struct ConsolidationRequest {
    ExecutionAddress source_address{};
    BLSPubkey source_pubkey{};
    BLSPubkey target_pubkey{};

    static auto ssz_fields(ssz::Unshaped) {
        using S = ConsolidationRequest;
        return std::tuple{ssz::field("source_address", &S::source_address, AddressType{}),
                          ssz::field("source_pubkey", &S::source_pubkey, PubkeyType{}),
                          ssz::field("target_pubkey", &S::target_pubkey, PubkeyType{})};
    }
};

/// Gloas's deposit of a builder (EIP-8282).
struct BuilderDepositRequest {
    // The same four fields as DepositData, in the same order. Unlike a DepositRequest, it has no
    // index.
    BLSPubkey pubkey{};
    Root withdrawal_credentials{};
    std::uint64_t amount = 0;
    BLSSignature signature{};

    static auto ssz_fields(ssz::Unshaped) {
        using S = BuilderDepositRequest;
        return std::tuple{
            ssz::field("pubkey", &S::pubkey, PubkeyType{}),
            ssz::field("withdrawal_credentials", &S::withdrawal_credentials, RootType{}),
            ssz::field("amount", &S::amount, ssz::Uint64{}),
            ssz::field("signature", &S::signature, SignatureType{})};
    }
};

/// Gloas's exit of a builder (EIP-8282).
struct BuilderExitRequest {
    // The execution address that made the request, to be compared with the execution_address of
    // the builder that the pubkey names.
    ExecutionAddress source_address{};
    BLSPubkey pubkey{};

    static auto ssz_fields(ssz::Unshaped) {
        using S = BuilderExitRequest;
        return std::tuple{ssz::field("source_address", &S::source_address, AddressType{}),
                          ssz::field("pubkey", &S::pubkey, PubkeyType{})};
    }
};

// One struct serves both forms. Before Gloas the two builder lists are left out of the encoding,
// so anything stored in them is dropped on serialization and does not change the root.
struct ExecutionRequests {
    std::vector<DepositRequest> deposits;
    std::vector<WithdrawalRequest> withdrawals;
    std::vector<ConsolidationRequest> consolidations;
    std::vector<BuilderDepositRequest> builder_deposits;  ///< Gloas on
    std::vector<BuilderExitRequest> builder_exits;        ///< Gloas on

    // The container follows the fork as its lists do: padded for Electra and Fulu, progressive
    // from Gloas on.
    static ssz::Layout ssz_layout(const Shape& shape) { return shape.layout(); }
    static auto ssz_fields(const Shape& shape) {
        using S = ExecutionRequests;
        // Decides whether the builder lists are present; the other three lists consult the Shape
        // themselves. For Electra, deposits is a list limited to 8192 entries. For Gloas,
        // limited_until_gloas passes a limit of 0 together with the progressive layout, where 0
        // stands for no limit and not for an empty list.
        const bool gloas = shape.from(Fork::gloas);
        return std::tuple{
            ssz::field("deposits", &S::deposits,
                       limited_until_gloas<ssz::Container<DepositRequest>>(
                           shape, MAX_DEPOSIT_REQUESTS_PER_PAYLOAD)),
            ssz::field("withdrawals", &S::withdrawals,
                       limited_until_gloas<ssz::Container<WithdrawalRequest>>(
                           shape, MAX_WITHDRAWAL_REQUESTS_PER_PAYLOAD)),
            ssz::field("consolidations", &S::consolidations,
                       limited_until_gloas<ssz::Container<ConsolidationRequest>>(
                           shape, MAX_CONSOLIDATION_REQUESTS_PER_PAYLOAD)),
            ssz::field("builder_deposits", &S::builder_deposits,
                       progressive_list<ssz::Container<BuilderDepositRequest>>(), gloas),
            ssz::field("builder_exits", &S::builder_exits,
                       progressive_list<ssz::Container<BuilderExitRequest>>(), gloas)};
    }
};

}  // namespace vardel::consensus
