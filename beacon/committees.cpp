/*
 * Shuffles the active validators once per epoch, cuts the result into beacon committees, and draws
 * a payload timeliness committee for each slot from them. genesis_ptc_window builds an
 * EpochCommittees per epoch; payload_timeliness_committee takes a slot's members from it and
 * passes them to balance_weighted_selection. Committees are spans into shuffled_, so they must not
 * outlive their EpochCommittees. Their elements are validator indexes, and effective_balances is
 * looked up by those, not by position.
 */
#include "beacon/committees.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "core/failure.hpp"

namespace vardel::beacon {

std::uint64_t committee_count_per_slot(std::uint64_t active_count, std::uint64_t slots_per_epoch,
                                       const CommitteeSizes& sizes) {
    // With 32 slots and mainnet's sizes, 100000 validators give 100000 / 32 / 128 = 24 committees;
    // 64 validators give 0, raised to 1. That minimum also keeps the divisor in boundary from
    // being 0.
    return std::max<std::uint64_t>(
        1, std::min(sizes.max_committees_per_slot,
                    active_count / slots_per_epoch / sizes.target_committee_size));
}

EpochCommittees::EpochCommittees(std::span<const std::uint64_t> active, const ssz::Root& mix,
                                 std::uint64_t epoch, const PresetValues& preset,
                                 const CommitteeSizes& sizes)
    : epoch_(epoch),
      slots_per_epoch_(preset.slots_per_epoch),
      count_per_slot_(committee_count_per_slot(active.size(), preset.slots_per_epoch, sizes)) {
    // With no active validators shuffled_ stays empty, boundary returns 0 throughout and the
    // committees are empty spans.
    if (active.empty()) return;
    Shuffling shuffling(seed_of(DOMAIN_BEACON_ATTESTER, epoch, mix), active.size(),
                        preset.shuffle_round_count);
    shuffled_.reserve(active.size());
    for (std::uint64_t i = 0; i < active.size(); ++i)
        shuffled_.push_back(active[shuffling.shuffled_index(i)]);
}

std::uint64_t EpochCommittees::boundary(std::uint64_t index) const noexcept {
    // The product stays far below 2^64: at most 2^40 validators times 2^11 committees.
    return shuffled_.size() * index / (count_per_slot_ * slots_per_epoch_);
}

std::uint64_t EpochCommittees::position_in_epoch(std::uint64_t slot) const {
    // Without this check a slot of another epoch would quietly map to a committee of this one.
    if (slot / slots_per_epoch_ != epoch_)
        throw Failure("slot " + std::to_string(slot) + " is not in epoch " +
                      std::to_string(epoch_));
    return slot % slots_per_epoch_;
}

std::span<const std::uint64_t> EpochCommittees::committee(std::uint64_t slot,
                                                          std::uint64_t index) const {
    // An index past the count would land in the next slot's committees.
    if (index >= count_per_slot_)
        throw Failure("committee index " + std::to_string(index) + " is not below the " +
                      std::to_string(count_per_slot_) + " committees of a slot");
    const std::uint64_t first = position_in_epoch(slot) * count_per_slot_ + index;
    const std::uint64_t start = boundary(first);
    return std::span(shuffled_).subspan(start, boundary(first + 1) - start);
}

std::span<const std::uint64_t> EpochCommittees::slot_members(std::uint64_t slot) const {
    const std::uint64_t first = position_in_epoch(slot) * count_per_slot_;
    const std::uint64_t start = boundary(first);
    return std::span(shuffled_).subspan(start, boundary(first + count_per_slot_) - start);
}

std::vector<std::uint64_t> balance_weighted_selection(
    std::span<const std::uint64_t> candidates, std::span<const std::uint64_t> effective_balances,
    const ssz::Root& seed, std::uint64_t size, std::uint64_t shuffle_rounds) {
    if (candidates.empty()) throw Failure("no candidate validator to select from");
    constexpr std::uint64_t MAX_RANDOM_VALUE = 0xFFFF;
    Shuffling shuffling(seed, candidates.size(), shuffle_rounds);
    std::vector<std::uint64_t> selected;
    selected.reserve(size);
    ssz::Root random{};
    for (std::uint64_t i = 0; selected.size() < size; ++i) {
        // One 32-byte hash serves 16 candidates, two bytes each: i = 17 reads bytes 2 and 3 of the
        // hash for 17 / 16 = 1. The hash is renewed when the offset returns to 0.
        const std::uint64_t offset = i % 16 * 2;
        if (offset == 0) random = seed_hash(seed, i / 16);
        // The modulo starts over when the candidates run out, so one validator can be selected
        // several times.
        const std::uint64_t next = shuffling.shuffled_index(i % candidates.size());
        const std::uint64_t value = random[offset] | std::uint64_t{random[offset + 1]} << 8;
        // Cross-multiplied to avoid a division. At the maximum balance any value passes; at 1/64
        // of it, values up to 1023 do, about one in 64.
        if (effective_balances[candidates[next]] * MAX_RANDOM_VALUE >=
            consensus::MAX_EFFECTIVE_BALANCE_ELECTRA * value)
            selected.push_back(candidates[next]);
    }
    return selected;
}

std::vector<std::uint64_t> payload_timeliness_committee(
    const EpochCommittees& committees, std::uint64_t slot,
    std::span<const std::uint64_t> effective_balances, const ssz::Root& mix,
    const CommitteeSizes& sizes) {
    const std::span<const std::uint64_t> members = committees.slot_members(slot);
    // Fewer active validators than slots leave some slots without a committee member, and then
    // there is no one to draw the slot's PTC from.
    if (members.empty())
        throw Failure("slot " + std::to_string(slot) +
                      " has no beacon committee member to draw its payload timeliness committee "
                      "from: there are fewer active validators than slots in an epoch");
    const ssz::Root seed = seed_hash(seed_of(DOMAIN_PTC_ATTESTER, committees.epoch(), mix), slot);
    // Zero rounds, because the members are already in the epoch's shuffled order.
    return balance_weighted_selection(members, effective_balances, seed, sizes.ptc_size, 0);
}

PtcWindow genesis_ptc_window(std::span<const std::uint64_t> active,
                             std::span<const std::uint64_t> effective_balances,
                             const ssz::Root& mix, const PresetValues& preset,
                             const CommitteeSizes& sizes) {
    // The zero-filled committees stand for the epoch before genesis, so slot s of the later epochs
    // is found at slots_per_epoch + s.
    PtcWindow window(preset.slots_per_epoch, std::vector<std::uint64_t>(sizes.ptc_size, 0));
    for (std::uint64_t epoch = 0; epoch <= consensus::MIN_SEED_LOOKAHEAD; ++epoch) {
        // Built once per epoch, outside the slot loop, because its constructor shuffles the whole
        // active set.
        const EpochCommittees committees(active, mix, epoch, preset, sizes);
        for (std::uint64_t slot = epoch * preset.slots_per_epoch;
             slot < (epoch + 1) * preset.slots_per_epoch; ++slot)
            window.push_back(
                payload_timeliness_committee(committees, slot, effective_balances, mix, sizes));
    }
    return window;
}

}  // namespace vardel::beacon
