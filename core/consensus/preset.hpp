// The preset values that shape the consensus containers and the genesis state: vector lengths,
// list limits and the sampling of committees, for the mainnet and minimal presets
// (ethereum/consensus-specs presets/, Lodestar's params), and the Shape a container variant is
// described for: its fork and its preset.
#pragma once

#include <cstdint>

#include "core/consensus/fork.hpp"
#include "core/consensus/types.hpp"
#include "core/network/network.hpp"

namespace vardel::consensus {

struct PresetValues {
    std::uint64_t slots_per_epoch;
    std::uint64_t slots_per_historical_root;
    std::uint64_t epochs_per_historical_vector;
    std::uint64_t epochs_per_slashings_vector;
    std::uint64_t epochs_per_eth1_voting_period;
    std::uint64_t sync_committee_size;
    std::uint64_t shuffle_round_count;
    std::uint64_t max_withdrawals_per_payload;
    std::uint64_t pending_partial_withdrawals_limit;
    std::uint64_t pending_consolidations_limit;
    std::uint64_t max_committees_per_slot;
    std::uint64_t ptc_size;
};

constexpr PresetValues MAINNET_PRESET{32, 8192, 65536,    8192,     64, 512,
                                      90, 16,   1U << 27, 1U << 18, 64, 512};
constexpr PresetValues MINIMAL_PRESET{8, 64, 64, 64, 4, 32, 10, 4, 64, 64, 4, 16};

// The preset table and the network model agree on the slots of an epoch.
static_assert(MAINNET_PRESET.slots_per_epoch == network::MAINNET_SLOTS_PER_EPOCH &&
              MINIMAL_PRESET.slots_per_epoch == network::OTHER_SLOTS_PER_EPOCH);

inline const PresetValues& preset_values(Preset preset) {
    return preset == Preset::mainnet ? MAINNET_PRESET : MINIMAL_PRESET;
}

/// What a container variant is described for: the fork whose fields it has and the preset whose
/// lengths its vectors and lists take.
struct Shape {
    Fork fork = Fork::capella;
    const PresetValues* preset = &MAINNET_PRESET;

    /// Whether a field that joins the containers at `since` is in this variant.
    constexpr bool from(Fork since) const noexcept { return fork >= since; }
    /// Whether a field that joins at `since` and leaves at `until` is in this variant.
    constexpr bool between(Fork since, Fork until) const noexcept {
        return fork >= since && fork < until;
    }
    /// How the variant's lists and containers are merkleized: progressively from Gloas on
    /// (EIP-7916 lists, EIP-7495 containers, as EIP-7688 applies them), padded before.
    constexpr ssz::Layout layout() const noexcept {
        return from(Fork::gloas) ? ssz::Layout::progressive : ssz::Layout::limited;
    }
    const PresetValues& values() const noexcept { return *preset; }
};

inline Shape shape_of(Fork fork, Preset preset) {
    return {fork, &preset_values(preset)};
}

/// A list whose limit Gloas lifts (EIP-7688): List[E, limit] before Gloas, ProgressiveList[E]
/// from Gloas on, for the state's registries and queues, a block's operations and a payload's
/// requests alike.
template <typename E>
ssz::List<E> limited_until_gloas(const Shape& shape, std::uint64_t limit, E element = {}) {
    return {element, shape.from(Fork::gloas) ? 0 : limit, shape.layout()};
}

/// ProgressiveList[E], for the lists that Gloas brings.
template <typename E>
ssz::List<E> progressive_list(E element = {}) {
    return {element, 0, ssz::Layout::progressive};
}

// The values both presets share.
constexpr std::uint64_t HISTORICAL_ROOTS_LIMIT = std::uint64_t{1} << 24;
constexpr std::uint64_t VALIDATOR_REGISTRY_LIMIT = std::uint64_t{1} << 40;
constexpr std::uint64_t DEPOSIT_CONTRACT_TREE_DEPTH = 32;
constexpr std::uint64_t DEPOSIT_CONTRACT_LIMIT = std::uint64_t{1} << DEPOSIT_CONTRACT_TREE_DEPTH;
constexpr std::uint64_t PENDING_DEPOSITS_LIMIT = std::uint64_t{1} << 27;
constexpr std::uint64_t MIN_SEED_LOOKAHEAD = 1;
constexpr std::uint64_t EFFECTIVE_BALANCE_INCREMENT = GWEI_PER_ETH;
/// MAX_EFFECTIVE_BALANCE before Electra.
constexpr std::uint64_t MIN_ACTIVATION_BALANCE = 32 * GWEI_PER_ETH;
constexpr std::uint64_t MAX_EFFECTIVE_BALANCE_ELECTRA = 2048 * GWEI_PER_ETH;
constexpr std::uint64_t UNSET_DEPOSIT_REQUESTS_START_INDEX = ~std::uint64_t{0};
constexpr std::uint64_t JUSTIFICATION_BITS_LENGTH = 4;
constexpr std::uint64_t MAX_VALIDATORS_PER_COMMITTEE = 2048;

// Block body list limits.
constexpr std::uint64_t MAX_PROPOSER_SLASHINGS = 16;
constexpr std::uint64_t MAX_ATTESTER_SLASHINGS = 2;
constexpr std::uint64_t MAX_ATTESTER_SLASHINGS_ELECTRA = 1;
constexpr std::uint64_t MAX_ATTESTATIONS = 128;
constexpr std::uint64_t MAX_ATTESTATIONS_ELECTRA = 8;
constexpr std::uint64_t MAX_DEPOSITS = 16;
constexpr std::uint64_t MAX_VOLUNTARY_EXITS = 16;
constexpr std::uint64_t MAX_BLS_TO_EXECUTION_CHANGES = 16;
constexpr std::uint64_t MAX_BLOB_COMMITMENTS_PER_BLOCK = network::MAX_BLOB_COMMITMENTS_PER_BLOCK;
constexpr std::uint64_t MAX_DEPOSIT_REQUESTS_PER_PAYLOAD = 8192;
constexpr std::uint64_t MAX_WITHDRAWAL_REQUESTS_PER_PAYLOAD = 16;
constexpr std::uint64_t MAX_CONSOLIDATION_REQUESTS_PER_PAYLOAD = 2;

// Execution payloads.
constexpr std::uint64_t MAX_TRANSACTIONS_PER_PAYLOAD = std::uint64_t{1} << 20;
constexpr std::uint64_t MAX_BYTES_PER_TRANSACTION = std::uint64_t{1} << 30;
constexpr std::uint64_t BYTES_PER_LOGS_BLOOM = 256;
constexpr std::uint64_t MAX_EXTRA_DATA_BYTES = 32;

}  // namespace vardel::consensus
