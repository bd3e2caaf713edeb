// The committees of a genesis state: the beacon (attester) committees of an epoch and, from
// Gloas on, the payload timeliness committees (PTCs) that the state keeps in its `ptc_window`.
// They depend only on the active validators, their effective balances and the RANDAO mix, which
// at genesis is the execution genesis block's hash for every epoch.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "beacon/chain_config.hpp"
#include "beacon/shuffling.hpp"
#include "core/consensus/preset.hpp"

namespace vardel::beacon {

using consensus::preset_values;
using consensus::PresetValues;

constexpr DomainType DOMAIN_BEACON_ATTESTER{0x01, 0x00, 0x00, 0x00};
constexpr DomainType DOMAIN_PTC_ATTESTER{0x0C, 0x00, 0x00, 0x00};

/// The preset values that size committees.
struct CommitteeSizes {
    std::uint64_t target_committee_size;
    std::uint64_t max_committees_per_slot;
    std::uint64_t ptc_size;
};

constexpr CommitteeSizes MAINNET_COMMITTEE_SIZES{128, 64, 512};
constexpr CommitteeSizes MINIMAL_COMMITTEE_SIZES{4, 4, 16};
// The committee sizes and the presets the containers take their lengths from are one table.
static_assert(MAINNET_COMMITTEE_SIZES.ptc_size == consensus::MAINNET_PRESET.ptc_size &&
              MINIMAL_COMMITTEE_SIZES.ptc_size == consensus::MINIMAL_PRESET.ptc_size &&
              MAINNET_COMMITTEE_SIZES.max_committees_per_slot ==
                  consensus::MAINNET_PRESET.max_committees_per_slot &&
              MINIMAL_COMMITTEE_SIZES.max_committees_per_slot ==
                  consensus::MINIMAL_PRESET.max_committees_per_slot);

inline const CommitteeSizes& committee_sizes(Preset preset) {
    return preset == Preset::mainnet ? MAINNET_COMMITTEE_SIZES : MINIMAL_COMMITTEE_SIZES;
}

/// get_committee_count_per_slot: one committee per slot at least, then one per
/// `target_committee_size` validators of a slot, up to `max_committees_per_slot`.
std::uint64_t committee_count_per_slot(std::uint64_t active_count, std::uint64_t slots_per_epoch,
                                       const CommitteeSizes& sizes);

/// The beacon committees of one epoch. get_beacon_committee's slices all come from one
/// shuffled order of the active set under the epoch's attester seed, so that order is computed
/// once and each committee is a view into it.
class EpochCommittees {
public:
    EpochCommittees(std::span<const std::uint64_t> active, const ssz::Root& mix,
                    std::uint64_t epoch, const PresetValues& preset, const CommitteeSizes& sizes);

    std::uint64_t epoch() const noexcept { return epoch_; }
    std::uint64_t count_per_slot() const noexcept { return count_per_slot_; }

    /// get_beacon_committee(slot, index) for a slot of this epoch and an index below
    /// count_per_slot().
    std::span<const std::uint64_t> committee(std::uint64_t slot, std::uint64_t index) const;

    /// The slot's committees 0 .. count_per_slot() - 1 concatenated in order: consecutive
    /// committees are adjacent slices, so this is one slice too.
    std::span<const std::uint64_t> slot_members(std::uint64_t slot) const;

private:
    /// compute_committee's bounds: where committee `index` of `count` starts in the shuffled order.
    std::uint64_t boundary(std::uint64_t index) const noexcept;
    std::uint64_t position_in_epoch(std::uint64_t slot) const;

    std::uint64_t epoch_;
    std::uint64_t slots_per_epoch_;
    std::uint64_t count_per_slot_;
    std::vector<std::uint64_t> shuffled_;  ///< active[compute_shuffled_index(i)] at position i
};

/// compute_balance_weighted_selection: `size` members of `candidates` (with repeats), each
/// accepted in proportion to its effective balance by Electra's 16-bit test. Candidates are taken
/// in the order the swap-or-not shuffle for `seed` gives them in `shuffle_rounds` rounds; zero
/// rounds leave them in order (`shuffle_indices=False`).
std::vector<std::uint64_t> balance_weighted_selection(
    std::span<const std::uint64_t> candidates, std::span<const std::uint64_t> effective_balances,
    const ssz::Root& seed, std::uint64_t size, std::uint64_t shuffle_rounds);

/// compute_ptc: the balance-weighted selection, in order, over the slot's beacon committees, with
/// the seed hash(get_seed(DOMAIN_PTC_ATTESTER, epoch) + slot).
std::vector<std::uint64_t> payload_timeliness_committee(
    const EpochCommittees& committees, std::uint64_t slot,
    std::span<const std::uint64_t> effective_balances, const ssz::Root& mix,
    const CommitteeSizes& sizes);

/// One PTC of `ptc_size` validator indexes per slot.
using PtcWindow = std::vector<std::vector<std::uint64_t>>;

/// initialize_ptc_window at genesis (epoch 0): the previous epoch's slots hold all-zero
/// committees, then come the PTCs of every slot of epochs 0 .. MIN_SEED_LOOKAHEAD.
PtcWindow genesis_ptc_window(std::span<const std::uint64_t> active,
                             std::span<const std::uint64_t> effective_balances,
                             const ssz::Root& mix, const PresetValues& preset,
                             const CommitteeSizes& sizes);

}  // namespace vardel::beacon
