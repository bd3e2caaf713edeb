// The BeaconState per fork, Capella to Gloas (capella ... gloas beacon-chain), and the
// containers it holds. A field that a fork adds is declared with that fork, one that it drops
// with the forks that have it; the lengths that depend on the preset are the Shape's. Gloas's
// state is a ProgressiveContainer of all its fields (active_fields all ones), its registries
// and queues ProgressiveLists (EIP-7688).
#pragma once

#include <tuple>
#include <vector>

#include "core/consensus/block.hpp"

namespace vardel::consensus {

/// The `Fork` container of the consensus layer: the names `Fork` stands for the fork
/// enumeration here.
struct ForkVersions {
    // The version for messages from epochs before `epoch`; current_version applies from that epoch
    // on. Keeping both lets signatures made just before a fork be verified after it.
    Version previous_version{};
    Version current_version{};
    std::uint64_t epoch = 0;

    static auto ssz_fields(ssz::Unshaped) {
        using S = ForkVersions;
        return std::tuple{ssz::field("previous_version", &S::previous_version, VersionType{}),
                          ssz::field("current_version", &S::current_version, VersionType{}),
                          ssz::field("epoch", &S::epoch, ssz::Uint64{})};
    }
};

// Registry entry of a validator. Its position in BeaconState::validators is the validator's index,
// which it doesn't store itself. The encoding has a fixed size of 48 + 32 + 8 + 1 + 4 * 8 = 121
// bytes.
struct Validator {
    BLSPubkey pubkey{};
    Root withdrawal_credentials{};
    // Held apart from the actual balance in BeaconState::balances. It moves in steps of
    // EFFECTIVE_BALANCE_INCREMENT, so it can lag behind the balance, and a write to one does not
    // update the other.
    std::uint64_t effective_balance = 0;
    bool slashed = false;
    // FAR_FUTURE_EPOCH, the largest uint64, means that no epoch is set yet. Plain comparisons then
    // work without a special case: a validator is active at epoch e when activation_epoch <= e <
    // exit_epoch, which is false for a default one. Adding to this value would wrap around.
    std::uint64_t activation_eligibility_epoch = FAR_FUTURE_EPOCH;
    std::uint64_t activation_epoch = FAR_FUTURE_EPOCH;
    std::uint64_t exit_epoch = FAR_FUTURE_EPOCH;
    std::uint64_t withdrawable_epoch = FAR_FUTURE_EPOCH;

    static auto ssz_fields(ssz::Unshaped) {
        using S = Validator;
        return std::tuple{
            ssz::field("pubkey", &S::pubkey, PubkeyType{}),
            ssz::field("withdrawal_credentials", &S::withdrawal_credentials, RootType{}),
            ssz::field("effective_balance", &S::effective_balance, ssz::Uint64{}),
            ssz::field("slashed", &S::slashed, ssz::Boolean{}),
            ssz::field("activation_eligibility_epoch", &S::activation_eligibility_epoch,
                       ssz::Uint64{}),
            ssz::field("activation_epoch", &S::activation_epoch, ssz::Uint64{}),
            ssz::field("exit_epoch", &S::exit_epoch, ssz::Uint64{}),
            ssz::field("withdrawable_epoch", &S::withdrawable_epoch, ssz::Uint64{})};
    }
};

struct SyncCommittee {
    // Starts empty and has to be resized to the preset's sync_committee_size, as empty_state does.
    // The same key may occur more than once, since members are drawn with replacement.
    std::vector<BLSPubkey> pubkeys;
    // The BLS aggregate of the keys above, stored rather than derived on access, so it has to be
    // set anew whenever they change.
    BLSPubkey aggregate_pubkey{};

    // Depends on the preset through the vector's length, 512 keys on mainnet and 32 on minimal,
    // but not on the fork.
    static auto ssz_fields(const Shape& shape) {
        using S = SyncCommittee;
        return std::tuple{
            ssz::field("pubkeys", &S::pubkeys,
                       ssz::Vector<PubkeyType>{{}, shape.values().sync_committee_size}),
            ssz::field("aggregate_pubkey", &S::aggregate_pubkey, PubkeyType{})};
    }
};

// Condenses one full turn of the state's block_roots and state_roots into their two roots, before
// the vectors are overwritten. On mainnet one entry stands for 8192 slots.
struct HistoricalSummary {
    Root block_summary_root{};
    Root state_summary_root{};

    static auto ssz_fields(ssz::Unshaped) {
        using S = HistoricalSummary;
        return std::tuple{ssz::field("block_summary_root", &S::block_summary_root, RootType{}),
                          ssz::field("state_summary_root", &S::state_summary_root, RootType{})};
    }
};

// A deposit waiting in the state's queue from Electra on. It keeps the signature because that is
// checked when the deposit is applied, not when it is queued.
struct PendingDeposit {
    BLSPubkey pubkey{};
    Root withdrawal_credentials{};
    std::uint64_t amount = 0;
    BLSSignature signature{};
    // The slot at which the deposit was requested; it lets processing wait until that slot is
    // finalized.
    std::uint64_t slot = 0;

    static auto ssz_fields(ssz::Unshaped) {
        using S = PendingDeposit;
        return std::tuple{
            ssz::field("pubkey", &S::pubkey, PubkeyType{}),
            ssz::field("withdrawal_credentials", &S::withdrawal_credentials, RootType{}),
            ssz::field("amount", &S::amount, ssz::Uint64{}),
            ssz::field("signature", &S::signature, SignatureType{}),
            ssz::field("slot", &S::slot, ssz::Uint64{})};
    }
};

// Refers to the validator by its registry index, already resolved from the pubkey of a
// WithdrawalRequest.
struct PendingPartialWithdrawal {
    std::uint64_t validator_index = 0;
    std::uint64_t amount = 0;
    // The earliest epoch at which the amount may be paid out; until then the entry stays in the
    // queue.
    std::uint64_t withdrawable_epoch = 0;

    static auto ssz_fields(ssz::Unshaped) {
        using S = PendingPartialWithdrawal;
        return std::tuple{ssz::field("validator_index", &S::validator_index, ssz::Uint64{}),
                          ssz::field("amount", &S::amount, ssz::Uint64{}),
                          ssz::field("withdrawable_epoch", &S::withdrawable_epoch, ssz::Uint64{})};
    }
};

// Both members are positions in BeaconState::validators, source first. Their types are the same,
// so swapping them compiles but moves the balance the other way.
struct PendingConsolidation {
    std::uint64_t source_index = 0;
    std::uint64_t target_index = 0;

    static auto ssz_fields(ssz::Unshaped) {
        using S = PendingConsolidation;
        return std::tuple{ssz::field("source_index", &S::source_index, ssz::Uint64{}),
                          ssz::field("target_index", &S::target_index, ssz::Uint64{})};
    }
};

/// The validator registry: List[Validator, VALIDATOR_REGISTRY_LIMIT], a ProgressiveList from
/// Gloas on; genesis_validators_root is its root.
inline ssz::List<ssz::Container<Validator>> validators_type(const Shape& shape) {
    // The element type is deduced from the last argument, so no template argument is needed here.
    // Before Gloas the limit of 2^40 sets the depth of the padded tree, however few validators
    // there are.
    return limited_until_gloas(shape, VALIDATOR_REGISTRY_LIMIT, ssz::Container<Validator>{});
}

/// One payload timeliness committee: Vector[ValidatorIndex, PTC_SIZE].
using PayloadTimelinessCommittee = std::vector<std::uint64_t>;

/// ParticipationFlags, one byte per validator.
using ParticipationFlags = std::uint8_t;

// One struct holds the fields of all the forks it describes, and ssz_fields picks those of a given
// Shape. Setting a member that the fork lacks compiles, yet leaves the encoding and the root
// unchanged. The fork is not recorded in the struct as an enum, so callers have to pass the
// matching Shape along with the state.
struct BeaconState {
    // Versioning
    std::uint64_t genesis_time = 0;
    // The root of the validator registry at genesis. It stays fixed while the registry grows, and
    // goes into ForkData to tell chains apart.
    Root genesis_validators_root{};
    std::uint64_t slot = 0;
    ForkVersions fork;
    // History
    BeaconBlockHeader latest_block_header;
    // A ring buffer, as state_roots is: the entry for a slot is at slot %
    // slots_per_historical_root. On mainnet slot 8200 is at 8200 % 8192 = 8, where it replaces the
    // root of slot 8.
    std::vector<Root> block_roots;
    std::vector<Root> state_roots;
    // Frozen from Capella on, where historical_summaries takes over; it stays a field because
    // dropping it would shift the ones after it.
    std::vector<Root> historical_roots;
    // Eth1
    Eth1Data eth1_data;
    // Votes of the current voting period, at most one per slot: 64 * 32 = 2048 on mainnet, 4 * 8 =
    // 32 on minimal.
    std::vector<Eth1Data> eth1_data_votes;
    std::uint64_t eth1_deposit_index = 0;
    // Registry
    std::vector<Validator> validators;
    // The actual balances in Gwei, indexed like validators. The two participation lists and
    // inactivity_scores run parallel to the registry too, so adding a validator means appending to
    // all of them.
    std::vector<std::uint64_t> balances;
    // Randomness
    std::vector<Root> randao_mixes;
    // Slashings
    std::vector<std::uint64_t> slashings;
    // Participation
    std::vector<ParticipationFlags> previous_epoch_participation;
    // Becomes previous_epoch_participation at the end of the epoch, and a zeroed list of the same
    // length takes its place.
    std::vector<ParticipationFlags> current_epoch_participation;
    // Finality
    std::vector<bool> justification_bits;
    // Justification works on the previous and the current epoch, so both checkpoints are kept; at
    // an epoch's end the current one moves here before a new one is set.
    Checkpoint previous_justified_checkpoint;
    Checkpoint current_justified_checkpoint;
    Checkpoint finalized_checkpoint;
    // Inactivity
    std::vector<std::uint64_t> inactivity_scores;
    // Sync
    SyncCommittee current_sync_committee;
    // Known a whole period ahead; it becomes the current committee at the period's boundary, when
    // a new next one is computed.
    SyncCommittee next_sync_committee;
    // Execution
    ExecutionPayloadHeader latest_execution_payload_header;  ///< up to Fulu
    // Takes the header's place in the field order: ssz_fields declares the two side by side with
    // opposite conditions, so a variant has exactly one of them.
    Root latest_block_hash{};                                ///< Gloas on
    // Withdrawals (Capella)
    std::uint64_t next_withdrawal_index = 0;
    // Where the sweep over the registry for withdrawals resumes. It is a validator's index, unlike
    // next_withdrawal_index, which numbers the withdrawals themselves.
    std::uint64_t next_withdrawal_validator_index = 0;
    std::vector<HistoricalSummary> historical_summaries;
    // Electra
    std::uint64_t deposit_requests_start_index = 0;
    std::uint64_t deposit_balance_to_consume = 0;
    // What is left of the exit churn of earliest_exit_epoch. The two belong together: when the
    // epoch moves on, the balance has to be refilled for it. The consolidation pair below works
    // the same way.
    std::uint64_t exit_balance_to_consume = 0;
    std::uint64_t earliest_exit_epoch = 0;
    std::uint64_t consolidation_balance_to_consume = 0;
    std::uint64_t earliest_consolidation_epoch = 0;
    // Processed from the front, so the order of the entries is part of the consensus and has to be
    // kept.
    std::vector<PendingDeposit> pending_deposits;
    std::vector<PendingPartialWithdrawal> pending_partial_withdrawals;
    std::vector<PendingConsolidation> pending_consolidations;
    // Fulu
    std::vector<std::uint64_t> proposer_lookahead;
    // Gloas
    std::vector<Builder> builders;
    // Where the sweep over builders resumes, as next_withdrawal_validator_index does for
    // validators.
    std::uint64_t next_withdrawal_builder_index = 0;
    // One bit per slot, in a ring of slots_per_historical_root bits as for block_roots: whether
    // the slot's payload was delivered.
    std::vector<bool> execution_payload_availability;
    // Spans two epochs of slots, so its length is fixed, while builder_pending_withdrawals below
    // grows and shrinks as a queue.
    std::vector<BuilderPendingPayment> builder_pending_payments;
    std::vector<BuilderPendingWithdrawal> builder_pending_withdrawals;
    ExecutionPayloadBid latest_execution_payload_bid;
    // The withdrawals that the next payload has to contain, stored so that the payload can be
    // compared with them when it arrives apart from its block.
    std::vector<Withdrawal> payload_expected_withdrawals;
    // Three epochs of committees, one committee per slot: 96 on mainnet, 24 on minimal.
    std::vector<PayloadTimelinessCommittee> ptc_window;

    static ssz::Layout ssz_layout(const Shape& shape) { return shape.layout(); }

    // The return type is deduced from the body, so the definition has to precede any use of the
    // function. It therefore stands in this header, below, and not in state.cpp.
    static auto ssz_fields(const Shape& shape);
};

/// The variant of `shape`'s fork, with its preset's lengths.
using BeaconStateType = ssz::Container<BeaconState, Shape>;

// inline, since several source files may include this header. Fields without a condition are in
// any variant, Capella's withdrawal fields among them, so the Shape has to be Capella or later.
// That gives 28 fields for Capella and Deneb, 37 for Electra, 38 for Fulu and 46 for Gloas.
// Passing 32 at Electra deepens the padded tree by a level, which moves the position of every
// field and breaks proofs with hard-coded indices.
inline auto BeaconState::ssz_fields(const Shape& shape) {
    using S = BeaconState;
    using ssz::field;
    using ssz::List;
    using ssz::Uint64;
    using ssz::Vector;
    const PresetValues& p = shape.values();
    // Presence conditions, passed as the last argument of a field. Electra's fields stay in later
    // forks, while !gloas ends the life of latest_execution_payload_header after Fulu.
    const bool electra = shape.from(Fork::electra);
    const bool gloas = shape.from(Fork::gloas);
    const ssz::Container<Checkpoint> checkpoint;
    // Carries the Shape because the committee's length depends on the preset; Checkpoint above
    // needs none. Both descriptors are shared by several fields of the tuple.
    const ssz::Container<SyncCommittee, Shape> sync_committee{shape};
    return std::tuple{
        field("genesis_time", &S::genesis_time, Uint64{}),
        field("genesis_validators_root", &S::genesis_validators_root, RootType{}),
        field("slot", &S::slot, Uint64{}),
        field("fork", &S::fork, ssz::Container<ForkVersions>{}),
        field("latest_block_header", &S::latest_block_header, ssz::Container<BeaconBlockHeader>{}),
        field("block_roots", &S::block_roots, Vector<RootType>{{}, p.slots_per_historical_root}),
        field("state_roots", &S::state_roots, Vector<RootType>{{}, p.slots_per_historical_root}),
        field("historical_roots", &S::historical_roots, List<RootType>{{}, HISTORICAL_ROOTS_LIMIT}),
        field("eth1_data", &S::eth1_data, ssz::Container<Eth1Data>{}),
        field("eth1_data_votes", &S::eth1_data_votes,
              List<ssz::Container<Eth1Data>>{{},
                                             p.epochs_per_eth1_voting_period * p.slots_per_epoch}),
        field("eth1_deposit_index", &S::eth1_deposit_index, Uint64{}),
        field("validators", &S::validators, validators_type(shape)),
        field("balances", &S::balances,
              limited_until_gloas<Uint64>(shape, VALIDATOR_REGISTRY_LIMIT)),
        field("randao_mixes", &S::randao_mixes,
              Vector<RootType>{{}, p.epochs_per_historical_vector}),
        field("slashings", &S::slashings, Vector<Uint64>{{}, p.epochs_per_slashings_vector}),
        field("previous_epoch_participation", &S::previous_epoch_participation,
              limited_until_gloas<ssz::Uint8>(shape, VALIDATOR_REGISTRY_LIMIT)),
        field("current_epoch_participation", &S::current_epoch_participation,
              limited_until_gloas<ssz::Uint8>(shape, VALIDATOR_REGISTRY_LIMIT)),
        field("justification_bits", &S::justification_bits,
              ssz::Bitvector{JUSTIFICATION_BITS_LENGTH}),
        field("previous_justified_checkpoint", &S::previous_justified_checkpoint, checkpoint),
        field("current_justified_checkpoint", &S::current_justified_checkpoint, checkpoint),
        field("finalized_checkpoint", &S::finalized_checkpoint, checkpoint),
        field("inactivity_scores", &S::inactivity_scores,
              limited_until_gloas<Uint64>(shape, VALIDATOR_REGISTRY_LIMIT)),
        field("current_sync_committee", &S::current_sync_committee, sync_committee),
        field("next_sync_committee", &S::next_sync_committee, sync_committee),
        field("latest_execution_payload_header", &S::latest_execution_payload_header,
              ssz::Container<ExecutionPayloadHeader, Shape>{shape}, !gloas),
        field("latest_block_hash", &S::latest_block_hash, RootType{}, gloas),
        field("next_withdrawal_index", &S::next_withdrawal_index, Uint64{}),
        field("next_withdrawal_validator_index", &S::next_withdrawal_validator_index, Uint64{}),
        field("historical_summaries", &S::historical_summaries,
              List<ssz::Container<HistoricalSummary>>{{}, HISTORICAL_ROOTS_LIMIT}),
        field("deposit_requests_start_index", &S::deposit_requests_start_index, Uint64{}, electra),
        field("deposit_balance_to_consume", &S::deposit_balance_to_consume, Uint64{}, electra),
        field("exit_balance_to_consume", &S::exit_balance_to_consume, Uint64{}, electra),
        field("earliest_exit_epoch", &S::earliest_exit_epoch, Uint64{}, electra),
        field("consolidation_balance_to_consume", &S::consolidation_balance_to_consume, Uint64{},
              electra),
        field("earliest_consolidation_epoch", &S::earliest_consolidation_epoch, Uint64{}, electra),
        field("pending_deposits", &S::pending_deposits,
              limited_until_gloas<ssz::Container<PendingDeposit>>(shape, PENDING_DEPOSITS_LIMIT),
              electra),
        field("pending_partial_withdrawals", &S::pending_partial_withdrawals,
              limited_until_gloas<ssz::Container<PendingPartialWithdrawal>>(
                  shape, p.pending_partial_withdrawals_limit),
              electra),
        field("pending_consolidations", &S::pending_consolidations,
              limited_until_gloas<ssz::Container<PendingConsolidation>>(
                  shape, p.pending_consolidations_limit),
              electra),
        field("proposer_lookahead", &S::proposer_lookahead,
              Vector<Uint64>{{}, (MIN_SEED_LOOKAHEAD + 1) * p.slots_per_epoch},
              shape.from(Fork::fulu)),
        field("builders", &S::builders, progressive_list<ssz::Container<Builder>>(), gloas),
        field("next_withdrawal_builder_index", &S::next_withdrawal_builder_index, Uint64{}, gloas),
        field("execution_payload_availability", &S::execution_payload_availability,
              ssz::Bitvector{p.slots_per_historical_root}, gloas),
        field("builder_pending_payments", &S::builder_pending_payments,
              Vector<ssz::Container<BuilderPendingPayment>>{{}, 2 * p.slots_per_epoch}, gloas),
        field("builder_pending_withdrawals", &S::builder_pending_withdrawals,
              progressive_list<ssz::Container<BuilderPendingWithdrawal>>(), gloas),
        field("latest_execution_payload_bid", &S::latest_execution_payload_bid,
              ssz::Container<ExecutionPayloadBid>{}, gloas),
        field("payload_expected_withdrawals", &S::payload_expected_withdrawals,
              progressive_list<ssz::Container<Withdrawal>>(), gloas),
        field(
            "ptc_window", &S::ptc_window,
            Vector<Vector<Uint64>>{{{}, p.ptc_size}, (2 + MIN_SEED_LOOKAHEAD) * p.slots_per_epoch},
            gloas)};
}

/// A state of `shape` whose every vector has its length and every value is zero, with
/// `validators` default validators of MIN_ACTIVATION_BALANCE each: a base for states made up
/// for tests and benchmarks.
BeaconState empty_state(const Shape& shape, std::size_t validators);

}  // namespace vardel::consensus
