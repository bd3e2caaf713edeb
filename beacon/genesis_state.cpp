/*
 * Builds the genesis state from per-validator results and the execution genesis block. A
 * GenesisRegistry takes in the deposits, possibly from several threads, and build_genesis_state
 * then moves its lists into the state and merges its stored roots instead of hashing the
 * validators again. The order of the steps matters: the eth1 data comes before whatever is seeded
 * by its block hash, the validators before the sampling of committees and proposers, and the Gloas
 * bid before the root of the block body that carries it.
 */
#include "beacon/genesis_state.hpp"

#include <algorithm>
#include <utility>

#include "beacon/committees.hpp"
#include "beacon/shuffling.hpp"
#include "core/parallel/parallel.hpp"

namespace vardel::beacon {
namespace {

using consensus::BeaconState;
using consensus::PresetValues;
using consensus::Shape;
using consensus::SyncCommittee;
using consensus::Validator;

// ---- Validators, sync committee and proposers.

bool has_compounding_credentials(const ssz::Root& credentials) noexcept {
    return credentials[0] == static_cast<std::uint8_t>(WithdrawalType::compounding);
}

// Compounding credentials raise the cap from 32 ETH to the 2048 ETH that Electra allows.
std::uint64_t max_effective_balance(const ssz::Root& credentials) noexcept {
    return has_compounding_credentials(credentials) ? consensus::MAX_EFFECTIVE_BALANCE_ELECTRA
                                                    : consensus::MIN_ACTIVATION_BALANCE;
}

Validator validator_of(const DepositData& deposit) {
    Validator validator;
    validator.pubkey = deposit.pubkey;
    validator.withdrawal_credentials = deposit.withdrawal_credentials;
    const std::uint64_t balance = deposit.amount;
    // Rounds down to a whole increment (1 ETH) first and caps afterwards. A deposit of 33.7 ETH
    // becomes 33 ETH, which compounding credentials keep and other credentials cut to 32 ETH. The
    // balance list still holds the full deposited amount.
    validator.effective_balance =
        std::min(balance - balance % consensus::EFFECTIVE_BALANCE_INCREMENT,
                 max_effective_balance(deposit.withdrawal_credentials));
    // Epoch 0 is the mark by which active_at_genesis finds the validator later. One below the
    // threshold keeps the epochs that Validator is constructed with.
    if (validator.effective_balance >= consensus::MIN_ACTIVATION_BALANCE) {
        validator.activation_eligibility_epoch = 0;
        validator.activation_epoch = 0;
    }
    return validator;
}

/// Gives the memory of a list that is no longer needed back at once, not when the state is.
template <typename T>
void release(std::vector<T>& values) {
    // The swap moves the buffer into a temporary that frees it at the end of the statement.
    // clear() would empty the list but keep its capacity.
    std::vector<T>().swap(values);
}

// Returns validator indices in ascending order. The samplers shuffle positions in this list, so
// its order affects who is chosen.
std::vector<std::uint64_t> active_at_genesis(const BeaconState& state) {
    std::vector<std::uint64_t> active;
    for (std::uint64_t i = 0; i < state.validators.size(); ++i)
        if (state.validators[i].activation_epoch == 0) active.push_back(i);
    return active;
}

// Covers inactive validators too, so that an entry of the active list can be used directly as an
// index here.
std::vector<std::uint64_t> effective_balances(const BeaconState& state) {
    std::vector<std::uint64_t> balances;
    balances.reserve(state.validators.size());
    for (const Validator& validator : state.validators)
        balances.push_back(validator.effective_balance);
    return balances;
}

SyncCommittee genesis_sync_committee(const BeaconState& state, const Shape& shape,
                                     std::span<const std::uint64_t> active,
                                     std::span<const std::uint64_t> balances) {
    // The seed is that of epoch 1, the one after genesis. The block hash serves as the randao mix
    // because build_genesis_state fills the whole mix history with it.
    const ssz::Root seed = seed_of(DOMAIN_SYNC_COMMITTEE, 1, state.eth1_data.block_hash);
    SyncCommittee committee;
    // The sampler starts over when it has gone through the active validators, so a validator can
    // hold several seats, and must when there are fewer validators than seats. Keys are kept in
    // the order drawn.
    for (const std::uint64_t index :
         sample_by_balance(active, balances, seed, shape.values().sync_committee_size,
                           shape.values().shuffle_round_count, shape.from(Fork::electra)))
        committee.pubkeys.push_back(state.validators[index].pubkey);
    committee.aggregate_pubkey = bls::aggregate_public_keys(committee.pubkeys);
    return committee;
}

std::vector<std::uint64_t> proposer_lookahead(const BeaconState& state, const Shape& shape,
                                              std::span<const std::uint64_t> active,
                                              std::span<const std::uint64_t> balances) {
    std::vector<std::uint64_t> proposers;
    // The bound is inclusive: a lookahead of 1 covers epochs 0 and 1, which with 32 slots per
    // epoch gives 64 proposers, entry n being that of slot n.
    for (std::uint64_t epoch = 0; epoch <= consensus::MIN_SEED_LOOKAHEAD; ++epoch) {
        const ssz::Root epoch_seed =
            seed_of(DOMAIN_BEACON_PROPOSER, epoch, state.eth1_data.block_hash);
        for (std::uint64_t slot = epoch * shape.values().slots_per_epoch;
             slot < (epoch + 1) * shape.values().slots_per_epoch; ++slot) {
            // Mixing the slot into the epoch's seed gives the slots of an epoch separate draws.
            proposers.push_back(proposer_index(active, balances, seed_hash(epoch_seed, slot),
                                               shape.values().shuffle_round_count));
        }
    }
    return proposers;
}

/// A vector or list as genesis fills it: `length` copies of `value`.
template <typename T>
std::vector<T> filled(std::uint64_t length, const T& value) {
    // The parentheses matter: with braces, a list of integers would be built from the two values
    // as its elements instead of from a length and a fill value.
    return std::vector<T>(length, value);
}

/// Gloas's state holds no execution payload header: the execution genesis block is the parent
/// of the first payload, named by its hash and by the bid of the genesis block. That bid is
/// for no payload (its block hash is empty) and commits to no execution requests (the root of
/// an empty ExecutionRequests).
void add_genesis_bid(BeaconState& state, const Shape& shape,
                     const ssz::Root& execution_block_hash) {
    // Must run before genesis_block_body is asked for the body, which copies the bid from the
    // state.
    state.latest_block_hash = execution_block_hash;
    state.latest_execution_payload_bid.parent_block_hash = execution_block_hash;
    state.latest_execution_payload_bid.execution_requests_root =
        ssz::Container<consensus::ExecutionRequests, Shape>{shape}.root({});
}

/// The Gloas fields that genesis fills: every slot of the history counts as having had its
/// payload, and no builder has bid or been paid yet.
void add_builder_fields(BeaconState& state, const Shape& shape) {
    const PresetValues& preset = shape.values();
    state.execution_payload_availability = filled(preset.slots_per_historical_root, true);
    state.builder_pending_payments =
        filled(2 * preset.slots_per_epoch, consensus::BuilderPendingPayment{});
}

}  // namespace

// All four lists get their full length here, so add only assigns to existing elements and never
// reallocates. That is what lets threads add different indices without a lock. An index that is
// never added keeps its default values.
GenesisRegistry::GenesisRegistry(std::uint64_t count)
    : validators(count), balances(count), deposit_roots(count), validator_roots(count) {}

void GenesisRegistry::add(std::uint64_t index, const DepositData& deposit) {
    validators[index] = validator_of(deposit);
    balances[index] = deposit.amount;
    deposit_roots[index] = consensus::hash_tree_root(deposit);
    // Hashes the stored validator, so it has to come after the assignment to validators[index].
    validator_roots[index] = ssz::Container<Validator>{}.root(validators[index]);
}

GenesisState build_genesis_state(const ChainConfig& chain, std::span<const DepositData> deposits,
                                 const consensus::ExecutionPayload& execution_block) {
    GenesisRegistry registry(deposits.size());
    // A few microseconds of hashing each: pieces large enough that the counter is not contended.
    constexpr std::uint64_t DEPOSITS_PER_PIECE = 1024;
    parallel::for_each_index(deposits.size(), parallel::allowed_cpus(), DEPOSITS_PER_PIECE,
                             [&](std::uint64_t i) { registry.add(i, deposits[i]); });
    return build_genesis_state(chain, std::move(registry), execution_block);
}

GenesisState build_genesis_state(const ChainConfig& chain, GenesisRegistry registry,
                                 const consensus::ExecutionPayload& execution_block) {
    GenesisState genesis{consensus::shape_of(chain.genesis_fork(), chain.preset), {}};
    const Shape& shape = genesis.shape;
    const PresetValues& preset = shape.values();
    BeaconState& state = genesis.state;
    // The version list is indexed by the fork's enum value, so both must keep the same order.
    const Version& fork_version = chain.fork_versions[static_cast<std::size_t>(shape.fork)];
    // Read before the validators are moved out of the registry below. The later lists are sized by
    // it.
    const std::uint64_t count = registry.validators.size();
    state.genesis_time = chain.genesis_time();
    // Previous and current version are the same, as no fork has happened before epoch 0.
    state.fork = {fork_version, fork_version, 0};
    state.latest_block_header.body_root =
        consensus::BeaconBlockBodyType{shape}.root(consensus::empty_block_body(shape));
    state.block_roots = filled(preset.slots_per_historical_root, ssz::Root{});
    state.state_roots = state.block_roots;

    // The deposit contract's root: List[DepositData, 2^32] of the deposits.
    const ssz::Root deposit_root =
        ssz::List<ssz::Container<DepositData>>{{}, consensus::DEPOSIT_CONTRACT_LIMIT}
            .root_of_elements(registry.deposit_roots);
    // Frees 32 bytes per validator before the other per-validator lists are allocated, which keeps
    // the peak memory down.
    release(registry.deposit_roots);
    state.eth1_data = {deposit_root, count, execution_block.block_hash};
    // Equal to the deposit count in eth1_data, so no deposit is left for a block to include.
    state.eth1_deposit_index = count;

    state.validators = std::move(registry.validators);
    state.balances = std::move(registry.balances);
    // Merges the roots that add stored, which is right only while they match the validators in
    // content and order. A validator changed after add would leave this root stale.
    state.genesis_validators_root =
        consensus::validators_type(shape).root_of_elements(registry.validator_roots);
    release(registry.validator_roots);
    // With the same mix for all epochs, a seed can take the block hash directly without looking up
    // an epoch's mix.
    state.randao_mixes = filled(preset.epochs_per_historical_vector, state.eth1_data.block_hash);
    state.slashings = filled(preset.epochs_per_slashings_vector, std::uint64_t{0});
    state.previous_epoch_participation = filled(count, consensus::ParticipationFlags{0});
    state.current_epoch_participation = state.previous_epoch_participation;
    state.justification_bits = filled(consensus::JUSTIFICATION_BITS_LENGTH, false);
    state.inactivity_scores = filled(count, std::uint64_t{0});
    if (shape.from(Fork::gloas)) {
        add_genesis_bid(state, shape, execution_block.block_hash);
        add_builder_fields(state, shape);
    } else {
        // The genesis block carries no transactions and no withdrawals: the header holds the
        // SSZ roots of the empty lists (process_execution_payload), not the block's tries of RLP.
        state.latest_execution_payload_header = consensus::header_of(execution_block, shape);
    }
    // A marker that no deposit request has been seen yet; the index becomes a real one with the
    // first request.
    if (shape.from(Fork::electra))
        state.deposit_requests_start_index = consensus::UNSET_DEPOSIT_REQUESTS_START_INDEX;
    // Comes after the fork's branch above because from Gloas on the body includes the bid set
    // there.
    state.latest_block_header.body_root =
        consensus::BeaconBlockBodyType{shape}.root(genesis_block_body(genesis));

    const std::vector<std::uint64_t> active = active_at_genesis(state);
    const std::vector<std::uint64_t> balances = effective_balances(state);
    state.current_sync_committee = genesis_sync_committee(state, shape, active, balances);
    // Both committees are the same at genesis, so the sampling and the key aggregation run once.
    state.next_sync_committee = state.current_sync_committee;
    if (shape.from(Fork::fulu))
        state.proposer_lookahead = proposer_lookahead(state, shape, active, balances);
    if (shape.from(Fork::gloas))
        state.ptc_window = genesis_ptc_window(active, balances, state.eth1_data.block_hash, preset,
                                              committee_sizes(chain.preset));
    return genesis;
}

consensus::BeaconBlockBody genesis_block_body(const GenesisState& genesis) {
    consensus::BeaconBlockBody body = consensus::empty_block_body(genesis.shape);
    // Reads the bid from the state, so during the build it is valid only once add_genesis_bid has
    // run.
    if (genesis.shape.from(Fork::gloas))
        body.signed_execution_payload_bid.message = genesis.state.latest_execution_payload_bid;
    return body;
}

consensus::BeaconBlockHeader genesis_block_header(const GenesisState& genesis) {
    consensus::BeaconBlockHeader header = genesis.state.latest_block_header;
    // Filled in a copy: the state's own header must stay as it is, because writing the root into
    // it would change the very root just computed.
    header.state_root = consensus::BeaconStateType{genesis.shape}.root(genesis.state);
    return header;
}

ssz::Bytes serialize(const GenesisState& genesis, const ChainConfig& /*chain*/) {
    return ssz::serialize(consensus::BeaconStateType{genesis.shape}, genesis.state);
}

ssz::Root hash_tree_root(const GenesisState& genesis, const ChainConfig& /*chain*/) {
    return consensus::BeaconStateType{genesis.shape}.root(genesis.state);
}

}  // namespace vardel::beacon
