#include "beacon/genesis_state.hpp"

#include <cryptopp/sha.h>

#include <algorithm>
#include <bit>

#include "beacon/preset.hpp"
#include "beacon/shuffling.hpp"

namespace vardel::beacon {
namespace {

bool at_least(Fork fork, Fork since) noexcept {
    return fork >= since;
}

ssz::Root empty_list_root(std::uint64_t limit) {
    return ssz::list_root({}, limit);
}

ssz::Root zero_bytes_root(std::size_t bytes) {
    return ssz::byte_vector_root(ssz::Bytes(bytes));
}

/// The root of a vector of `count` (a power of two) equal chunks.
ssz::Root repeated_root(const ssz::Root& chunk, std::uint64_t count) {
    ssz::Root root = chunk;
    for (std::uint64_t width = 1; width < count; width *= 2)
        root = ssz::hash_pair(root, root);
    return root;
}

// ---- The empty block body of the genesis fork, whose root the latest block header holds.

ssz::Root default_execution_payload_root(Fork fork, const PresetValues& preset) {
    const ssz::Root zero{};
    std::vector<ssz::Root> fields = {zero,
                                     zero_bytes_root(20),
                                     zero,
                                     zero,
                                     zero_bytes_root(BYTES_PER_LOGS_BLOOM),
                                     zero,
                                     ssz::uint64_root(0),
                                     ssz::uint64_root(0),
                                     ssz::uint64_root(0),
                                     ssz::uint64_root(0),
                                     ssz::byte_list_root({}, MAX_EXTRA_DATA_BYTES),
                                     zero,
                                     zero,
                                     empty_list_root(MAX_TRANSACTIONS_PER_PAYLOAD),
                                     empty_list_root(preset.max_withdrawals_per_payload)};
    if (at_least(fork, Fork::deneb)) {
        fields.push_back(ssz::uint64_root(0));
        fields.push_back(ssz::uint64_root(0));
    }
    return ssz::container_root(fields);
}

ssz::Root empty_body_root(Fork fork, const PresetValues& preset) {
    const ssz::Root zero{};
    const bool electra = at_least(fork, Fork::electra);
    const ssz::Root eth1_data[] = {zero, ssz::uint64_root(0), zero};
    const ssz::Bytes no_bits((preset.sync_committee_size + 7) / 8);
    const ssz::Root sync_aggregate[] = {ssz::bitvector_root(no_bits, preset.sync_committee_size),
                                        zero_bytes_root(96)};
    std::vector<ssz::Root> fields = {
        zero_bytes_root(96),
        ssz::container_root(eth1_data),
        zero,
        empty_list_root(MAX_PROPOSER_SLASHINGS),
        empty_list_root(electra ? MAX_ATTESTER_SLASHINGS_ELECTRA : MAX_ATTESTER_SLASHINGS),
        empty_list_root(electra ? MAX_ATTESTATIONS_ELECTRA : MAX_ATTESTATIONS),
        empty_list_root(MAX_DEPOSITS),
        empty_list_root(MAX_VOLUNTARY_EXITS),
        ssz::container_root(sync_aggregate),
        default_execution_payload_root(fork, preset),
        empty_list_root(MAX_BLS_TO_EXECUTION_CHANGES)};
    if (at_least(fork, Fork::deneb))
        fields.push_back(empty_list_root(MAX_BLOB_COMMITMENTS_PER_BLOCK));
    if (electra) {
        const ssz::Root requests[] = {empty_list_root(MAX_DEPOSIT_REQUESTS_PER_PAYLOAD),
                                      empty_list_root(MAX_WITHDRAWAL_REQUESTS_PER_PAYLOAD),
                                      empty_list_root(MAX_CONSOLIDATION_REQUESTS_PER_PAYLOAD)};
        fields.push_back(ssz::container_root(requests));
    }
    return ssz::container_root(fields);
}

// ---- Validators, sync committee and proposers.

bool has_compounding_credentials(const ssz::Root& credentials) noexcept {
    return credentials[0] == static_cast<std::uint8_t>(WithdrawalType::compounding);
}

std::uint64_t max_effective_balance(const ssz::Root& credentials) noexcept {
    return has_compounding_credentials(credentials) ? MAX_EFFECTIVE_BALANCE_ELECTRA
                                                    : MIN_ACTIVATION_BALANCE;
}

void add_validators(GenesisState& state, std::span<const DepositData> deposits) {
    state.validators.reserve(deposits.size());
    state.balances.reserve(deposits.size());
    for (const DepositData& deposit : deposits) {
        Validator validator;
        validator.pubkey = deposit.pubkey;
        validator.withdrawal_credentials = deposit.withdrawal_credentials;
        const std::uint64_t balance = deposit.amount;
        validator.effective_balance =
            std::min(balance - balance % EFFECTIVE_BALANCE_INCREMENT,
                     max_effective_balance(deposit.withdrawal_credentials));
        if (validator.effective_balance >= MIN_ACTIVATION_BALANCE) {
            validator.activation_eligibility_epoch = 0;
            validator.activation_epoch = 0;
        }
        state.validators.push_back(validator);
        state.balances.push_back(balance);
    }
}

std::vector<std::uint64_t> active_at_genesis(const GenesisState& state) {
    std::vector<std::uint64_t> active;
    for (std::uint64_t i = 0; i < state.validators.size(); ++i)
        if (state.validators[i].activation_epoch == 0) active.push_back(i);
    return active;
}

std::vector<std::uint64_t> effective_balances(const GenesisState& state) {
    std::vector<std::uint64_t> balances;
    balances.reserve(state.validators.size());
    for (const Validator& validator : state.validators)
        balances.push_back(validator.effective_balance);
    return balances;
}

SyncCommittee genesis_sync_committee(const GenesisState& state, const PresetValues& preset,
                                     std::span<const std::uint64_t> active,
                                     std::span<const std::uint64_t> balances) {
    const ssz::Root seed = seed_of(DOMAIN_SYNC_COMMITTEE, 1, state.eth1_block_hash);
    SyncCommittee committee;
    for (const std::uint64_t index :
         sample_by_balance(active, balances, seed, preset.sync_committee_size,
                           preset.shuffle_round_count, at_least(state.fork, Fork::electra)))
        committee.pubkeys.push_back(state.validators[index].pubkey);
    committee.aggregate_pubkey = bls::aggregate_public_keys(committee.pubkeys);
    return committee;
}

std::vector<std::uint64_t> proposer_lookahead(const GenesisState& state, const PresetValues& preset,
                                              std::span<const std::uint64_t> active,
                                              std::span<const std::uint64_t> balances) {
    std::vector<std::uint64_t> proposers;
    for (std::uint64_t epoch = 0; epoch <= MIN_SEED_LOOKAHEAD; ++epoch) {
        const ssz::Root epoch_seed = seed_of(DOMAIN_BEACON_PROPOSER, epoch, state.eth1_block_hash);
        for (std::uint64_t slot = epoch * preset.slots_per_epoch;
             slot < (epoch + 1) * preset.slots_per_epoch; ++slot) {
            std::array<std::uint8_t, 40> input{};
            std::copy(epoch_seed.begin(), epoch_seed.end(), input.begin());
            for (std::size_t i = 0; i < 8; ++i)
                input[32 + i] = static_cast<std::uint8_t>(slot >> (8 * i));
            ssz::Root seed;
            CryptoPP::SHA256().CalculateDigest(seed.data(), input.data(), input.size());
            proposers.push_back(proposer_index(active, balances, seed, preset.shuffle_round_count));
        }
    }
    return proposers;
}

// ---- Serialisation and roots, field by field.

/// One field of a container: its root, and its serialisation in the fixed part or after it.
struct Field {
    ssz::Root root;
    ssz::Bytes bytes;
    bool variable = false;
};

Field uint64_field(std::uint64_t value) {
    Field field{ssz::uint64_root(value), {}, false};
    ssz::put_uint64(field.bytes, value);
    return field;
}

Field boolean_field(bool value) {
    const std::uint8_t byte = value ? 1 : 0;
    return {ssz::uint64_root(byte), {byte}, false};
}

Field bytes_field(std::span<const std::uint8_t> bytes) {
    return {ssz::byte_vector_root(bytes), ssz::Bytes(bytes.begin(), bytes.end()), false};
}

Field container_field(const std::vector<Field>& fields, bool variable = false) {
    std::vector<ssz::Root> roots;
    ssz::ContainerWriter writer;
    for (const Field& field : fields) {
        roots.push_back(field.root);
        if (field.variable)
            writer.variable(field.bytes);
        else
            writer.bytes(field.bytes);
    }
    return {ssz::container_root(roots), std::move(writer).finish(), variable};
}

Field zero_vector_field(std::uint64_t count, std::size_t element_size) {
    const std::uint64_t chunks = count * element_size / ssz::CHUNK_SIZE;
    return {ssz::zero_root(static_cast<std::size_t>(std::bit_width(chunks) - 1)),
            ssz::Bytes(count * element_size), false};
}

Field empty_list_field(std::uint64_t limit) {
    return {empty_list_root(limit), {}, true};
}

Field checkpoint_field() {
    return container_field({uint64_field(0), bytes_field(ssz::Root{})});
}

Field validator_field(const Validator& v) {
    return container_field({bytes_field(v.pubkey), bytes_field(v.withdrawal_credentials),
                            uint64_field(v.effective_balance), boolean_field(v.slashed),
                            uint64_field(v.activation_eligibility_epoch),
                            uint64_field(v.activation_epoch), uint64_field(v.exit_epoch),
                            uint64_field(v.withdrawable_epoch)});
}

Field validators_field(const std::vector<Validator>& validators) {
    std::vector<ssz::Root> roots;
    roots.reserve(validators.size());
    Field field{{}, {}, true};
    for (const Validator& validator : validators) {
        Field one = validator_field(validator);
        roots.push_back(one.root);
        ssz::put_bytes(field.bytes, one.bytes);
    }
    field.root = ssz::list_root(roots, VALIDATOR_REGISTRY_LIMIT);
    return field;
}

Field uint64_list_field(const std::vector<std::uint64_t>& values, std::uint64_t limit) {
    Field field{ssz::uint64_list_root(values, limit), {}, true};
    for (const std::uint64_t value : values)
        ssz::put_uint64(field.bytes, value);
    return field;
}

Field sync_committee_field(const SyncCommittee& committee) {
    std::vector<ssz::Root> roots;
    ssz::Bytes bytes;
    for (const bls::PublicKey& key : committee.pubkeys) {
        roots.push_back(ssz::byte_vector_root(key));
        ssz::put_bytes(bytes, key);
    }
    const ssz::Root fields[] = {ssz::vector_root(roots),
                                ssz::byte_vector_root(committee.aggregate_pubkey)};
    ssz::put_bytes(bytes, committee.aggregate_pubkey);
    return {ssz::container_root(fields), std::move(bytes), false};
}

Field execution_header_field(const ExecutionPayloadHeader& h, Fork fork) {
    std::vector<Field> fields = {
        bytes_field(h.parent_hash),
        bytes_field(h.fee_recipient),
        bytes_field(h.state_root),
        bytes_field(h.receipts_root),
        bytes_field(h.logs_bloom),
        bytes_field(h.prev_randao),
        uint64_field(h.block_number),
        uint64_field(h.gas_limit),
        uint64_field(h.gas_used),
        uint64_field(h.timestamp),
        {ssz::byte_list_root(h.extra_data, MAX_EXTRA_DATA_BYTES), h.extra_data, true},
        {h.base_fee_per_gas, ssz::Bytes(h.base_fee_per_gas.begin(), h.base_fee_per_gas.end()),
         false},
        bytes_field(h.block_hash),
        bytes_field(h.transactions_root),
        bytes_field(h.withdrawals_root)};
    if (at_least(fork, Fork::deneb)) {
        fields.push_back(uint64_field(h.blob_gas_used));
        fields.push_back(uint64_field(h.excess_blob_gas));
    }
    return container_field(fields, true);
}

std::vector<Field> state_fields(const GenesisState& state, const ChainConfig& chain) {
    const PresetValues& preset = preset_values(chain.preset);
    const std::uint64_t count = state.validators.size();
    const ssz::Root zero{};
    std::vector<Field> fields;
    fields.push_back(uint64_field(state.genesis_time));
    fields.push_back(bytes_field(state.genesis_validators_root));
    fields.push_back(uint64_field(0));  // slot
    fields.push_back(container_field(
        {bytes_field(state.fork_version), bytes_field(state.fork_version), uint64_field(0)}));
    fields.push_back(container_field({uint64_field(0), uint64_field(0), bytes_field(zero),
                                      bytes_field(zero), bytes_field(state.body_root)}));
    fields.push_back(zero_vector_field(preset.slots_per_historical_root, 32));  // block roots
    fields.push_back(zero_vector_field(preset.slots_per_historical_root, 32));  // state roots
    fields.push_back(empty_list_field(HISTORICAL_ROOTS_LIMIT));
    fields.push_back(
        container_field({bytes_field(state.deposit_root), uint64_field(state.deposit_count),
                         bytes_field(state.eth1_block_hash)}));
    fields.push_back(
        empty_list_field(preset.epochs_per_eth1_voting_period * preset.slots_per_epoch));
    fields.push_back(uint64_field(state.deposit_count));  // eth1_deposit_index
    fields.push_back(validators_field(state.validators));
    fields.push_back(uint64_list_field(state.balances, VALIDATOR_REGISTRY_LIMIT));

    Field mixes{
        repeated_root(state.eth1_block_hash, preset.epochs_per_historical_vector), {}, false};
    for (std::uint64_t i = 0; i < preset.epochs_per_historical_vector; ++i)
        ssz::put_bytes(mixes.bytes, state.eth1_block_hash);
    fields.push_back(std::move(mixes));
    fields.push_back(zero_vector_field(preset.epochs_per_slashings_vector, 8));

    const ssz::Bytes participation(count);
    const Field participation_field{ssz::byte_list_root(participation, VALIDATOR_REGISTRY_LIMIT),
                                    participation, true};
    fields.push_back(participation_field);        // previous epoch
    fields.push_back(participation_field);        // current epoch
    fields.push_back({ssz::Root{}, {0}, false});  // justification bits
    fields.push_back(checkpoint_field());         // previous justified
    fields.push_back(checkpoint_field());         // current justified
    fields.push_back(checkpoint_field());         // finalized
    fields.push_back(
        uint64_list_field(std::vector<std::uint64_t>(count), VALIDATOR_REGISTRY_LIMIT));
    const Field committee = sync_committee_field(state.sync_committee);
    fields.push_back(committee);  // current
    fields.push_back(committee);  // next
    fields.push_back(execution_header_field(state.execution_payload_header, state.fork));
    fields.push_back(uint64_field(0));                           // next withdrawal index
    fields.push_back(uint64_field(0));                           // next withdrawal validator index
    fields.push_back(empty_list_field(HISTORICAL_ROOTS_LIMIT));  // historical summaries
    if (at_least(state.fork, Fork::electra)) {
        fields.push_back(uint64_field(UNSET_DEPOSIT_REQUESTS_START_INDEX));
        for (int i = 0; i < 5; ++i)  // balances to consume and earliest epochs: none yet
            fields.push_back(uint64_field(0));
        fields.push_back(empty_list_field(PENDING_DEPOSITS_LIMIT));
        fields.push_back(empty_list_field(preset.pending_partial_withdrawals_limit));
        fields.push_back(empty_list_field(preset.pending_consolidations_limit));
    }
    if (at_least(state.fork, Fork::fulu)) {
        Field lookahead{ssz::uint64_vector_root(state.proposer_lookahead), {}, false};
        for (const std::uint64_t index : state.proposer_lookahead)
            ssz::put_uint64(lookahead.bytes, index);
        fields.push_back(std::move(lookahead));
    }
    return fields;
}

}  // namespace

GenesisState build_genesis_state(const ChainConfig& chain, std::span<const DepositData> deposits,
                                 const ExecutionPayloadHeader& execution_header) {
    const PresetValues& preset = preset_values(chain.preset);
    GenesisState state;
    state.fork = chain.genesis_fork();
    state.fork_version = chain.fork_versions[static_cast<std::size_t>(state.fork)];
    state.genesis_time = execution_header.timestamp + chain.genesis_delay;
    state.eth1_block_hash = execution_header.block_hash;
    state.execution_payload_header = execution_header;
    state.body_root = empty_body_root(state.fork, preset);

    std::vector<ssz::Root> deposit_roots;
    deposit_roots.reserve(deposits.size());
    for (const DepositData& deposit : deposits)
        deposit_roots.push_back(hash_tree_root(deposit));
    state.deposit_root = ssz::list_root(deposit_roots, DEPOSIT_CONTRACT_LIMIT);
    state.deposit_count = deposits.size();

    add_validators(state, deposits);
    state.genesis_validators_root = validators_field(state.validators).root;

    const std::vector<std::uint64_t> active = active_at_genesis(state);
    const std::vector<std::uint64_t> balances = effective_balances(state);
    state.sync_committee = genesis_sync_committee(state, preset, active, balances);
    if (at_least(state.fork, Fork::fulu))
        state.proposer_lookahead = proposer_lookahead(state, preset, active, balances);
    return state;
}

ssz::Bytes serialize(const GenesisState& state, const ChainConfig& chain) {
    return container_field(state_fields(state, chain)).bytes;
}

ssz::Root hash_tree_root(const GenesisState& state, const ChainConfig& chain) {
    std::vector<ssz::Root> roots;
    for (const Field& field : state_fields(state, chain))
        roots.push_back(field.root);
    return ssz::container_root(roots);
}

}  // namespace vardel::beacon
