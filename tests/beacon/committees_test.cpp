// The genesis committees: how many a slot has, that an epoch's committees share the active set
// out exactly once, the balance-weighted selection (in order for PTCs, shuffled as the proposer
// and sync committee sampling of Electra and Fulu does it), and the genesis PTC window.
#include "beacon/committees.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/failure.hpp"
#include "tests/derivation/hex.hpp"

namespace vardel::beacon {
namespace {

// These tests build small validator sets with known balances and run the committee code over them
// with one fixed RANDAO mix, so every result is reproducible. Some compare against tables computed
// elsewhere; others check properties that must hold for any shuffle, such as equal shares and
// membership. The layers build on each other: the active set is shuffled into an epoch's
// committees, a slot's committees supply the candidates for its PTC, and the PTCs of successive
// slots fill the window. Active sets hold validator indices, while balances are looked up by
// validator index, inactive validators included.
constexpr std::uint64_t ETH = GWEI_PER_ETH;

// The text must decode to no more bytes than a root holds, as the copy takes its length from the
// input. Fewer bytes would leave zeros at the end.
ssz::Root root_of(const char* text) {
    const auto bytes = derivation::test::from_hex(text);
    ssz::Root root{};
    std::copy(bytes.begin(), bytes.end(), root.begin());
    return root;
}

/// SHA-256("vardel"), as shuffling_test.cpp uses it.
const ssz::Root MIX = root_of("6ec72c218855d0fd466855252fe24b45e6e0f90ae1c5a23de64ff1338bd4b997");

// The active indices are in ascending order. The balances have one element per validator, active
// or not, so an active index can be used on them directly.
struct Validators {
    std::vector<std::uint64_t> active;
    std::vector<std::uint64_t> balances;
};

/// `count` validators, every `compounding_every`-th at 2048 ETH and the others at 32; those at an
/// index that is a multiple of `inactive_every` (when not zero) are left out of the active set.
Validators validators(std::uint64_t count, std::uint64_t compounding_every,
                      std::uint64_t inactive_every = 0) {
    Validators out;
    for (std::uint64_t i = 0; i < count; ++i) {
        out.balances.push_back(compounding_every != 0 && i % compounding_every == 0 ? 2048 * ETH
                                                                                    : 32 * ETH);
        // Index 0 is a multiple of everything, so it is inactive whenever inactive_every is set.
        // With 1000 validators and 5, the indices 0, 5, 10 and so on drop out and 800 stay active.
        if (inactive_every == 0 || i % inactive_every != 0) out.active.push_back(i);
    }
    return out;
}

// The expected number of committees in one slot for a given number of active validators.
struct CountCase {
    std::uint64_t active;
    Preset preset;
    std::uint64_t per_slot;
};

TEST(Committees, CountPerSlotIsAtLeastOneAndAtMostTheMaximum) {
    // The count is the active set divided by slots per epoch and target committee size, then held
    // between 1 and the preset's maximum. Minimal divides by 8 * 4 = 32: 95 gives 2, 96 gives 3,
    // and 1000 gives 31, cut to 4. Mainnet divides by 32 * 128 = 4096, so 8191 and 8192 lie on
    // either side of the step from 1 to 2.
    const CountCase cases[] = {
        {0, Preset::minimal, 1},        {31, Preset::minimal, 1},
        {64, Preset::minimal, 2},       {95, Preset::minimal, 2},
        {96, Preset::minimal, 3},       {1000, Preset::minimal, 4},
        {64, Preset::mainnet, 1},       {1000, Preset::mainnet, 1},
        {8191, Preset::mainnet, 1},     {8192, Preset::mainnet, 2},
        {262143, Preset::mainnet, 63},  {262144, Preset::mainnet, 64},
        {1000000, Preset::mainnet, 64},
    };
    for (const CountCase& c : cases)
        EXPECT_EQ(committee_count_per_slot(c.active, preset_values(c.preset).slots_per_epoch,
                                           committee_sizes(c.preset)),
                  c.per_slot)
            << c.active << (c.preset == Preset::mainnet ? " mainnet" : " minimal");
}

TEST(Committees, AnEpochsCommitteesShareTheActiveSetOutOnce) {
    struct Shape {
        std::uint64_t count;
        std::uint64_t inactive_every;
    };
    for (const Preset preset : {Preset::mainnet, Preset::minimal}) {
        const PresetValues& values = preset_values(preset);
        // Five validators are fewer than the slots of an epoch in either preset, so some
        // committees are empty. 257 with every third one inactive leaves 171, which does not
        // divide evenly among the committees.
        for (const Shape shape :
             {Shape{64, 0}, Shape{1000, 0}, Shape{1000, 5}, Shape{5, 0}, Shape{257, 3}}) {
            const Validators set = validators(shape.count, 3, shape.inactive_every);
            for (std::uint64_t epoch = 0; epoch <= 1; ++epoch) {
                const EpochCommittees committees(set.active, MIX, epoch, values,
                                                 committee_sizes(preset));
                std::vector<std::uint64_t> members;
                // The validator count is a safe starting point for the minimum, since no committee
                // can be larger than the whole set.
                std::uint64_t smallest = shape.count;
                std::uint64_t largest = 0;
                for (std::uint64_t slot = epoch * values.slots_per_epoch;
                     slot < (epoch + 1) * values.slots_per_epoch; ++slot) {
                    std::vector<std::uint64_t> of_slot;
                    for (std::uint64_t index = 0; index < committees.count_per_slot(); ++index) {
                        const auto committee = committees.committee(slot, index);
                        smallest = std::min<std::uint64_t>(smallest, committee.size());
                        largest = std::max<std::uint64_t>(largest, committee.size());
                        of_slot.insert(of_slot.end(), committee.begin(), committee.end());
                    }
                    // A slot's members must be its committees one after another in index order,
                    // not merely the same set.
                    const auto slot_members = committees.slot_members(slot);
                    EXPECT_TRUE(std::equal(of_slot.begin(), of_slot.end(), slot_members.begin(),
                                           slot_members.end()))
                        << "slot " << slot;
                    members.insert(members.end(), of_slot.begin(), of_slot.end());
                }
                // Sizes may differ by one when the division has a remainder: 171 active validators
                // in 32 minimal committees give committees of 5 and 6.
                EXPECT_LE(largest - smallest, 1U) << shape.count;
                // The active set is already ascending, so equality after sorting rules out both a
                // missing validator and one that serves twice.
                std::sort(members.begin(), members.end());
                EXPECT_EQ(members, set.active) << shape.count << " validators, epoch " << epoch;
            }
        }
    }
}

// Lodestar's computeEpochShuffling and initializePtcWindow (@lodestar/state-transition 1.46.0)
// for 64 validators at 32 ETH, all active, with MIX in every RANDAO slot.
struct LodestarCase {
    Preset preset;
    std::vector<std::vector<std::uint64_t>> slot_0_committees;
    std::vector<std::vector<std::uint64_t>> epoch_1_slot_5_committees;
    std::vector<std::uint64_t> ptc_of_slot_0;     ///< its first 16 members
    std::vector<std::uint64_t> ptc_of_last_slot;  ///< its first 16 members
};

TEST(Committees, AsLodestarComputesThem) {
    const LodestarCase cases[] = {
        {Preset::minimal,
         {{13, 12, 15, 14}, {43, 9, 61, 1}},
         {{25, 7, 29, 47}, {21, 5, 49, 0}},
         {15, 15, 12, 43, 9, 43, 15, 61, 12, 1, 12, 43, 14, 13, 9, 1},
         {14, 31, 17, 46, 56, 43, 17, 14, 43, 17, 54, 43, 54, 31, 14, 63}},
        {Preset::mainnet,
         {{45, 40}},
         {{41, 49}},
         {45, 45, 40, 45, 40, 45, 45, 45, 40, 40, 40, 45, 40, 45, 40, 40},
         {40, 40, 24, 24, 40, 24, 24, 40, 40, 40, 40, 40, 24, 40, 24, 40}},
    };
    // With 64 active validators, minimal has two committees of four per slot and mainnet has one
    // of two, which is the shape of the tables above.
    const Validators set = validators(64, 0);
    for (const LodestarCase& c : cases) {
        const PresetValues& values = preset_values(c.preset);
        const CommitteeSizes& sizes = committee_sizes(c.preset);
        // Committees are computed for the epoch that contains the slot, and the members are copied
        // out because the EpochCommittees object ends with the call.
        const auto committees_of = [&](std::uint64_t slot) {
            const EpochCommittees epoch(set.active, MIX, slot / values.slots_per_epoch, values,
                                        sizes);
            std::vector<std::vector<std::uint64_t>> out;
            for (std::uint64_t index = 0; index < epoch.count_per_slot(); ++index) {
                const auto committee = epoch.committee(slot, index);
                out.emplace_back(committee.begin(), committee.end());
            }
            return out;
        };
        EXPECT_EQ(committees_of(0), c.slot_0_committees);
        // This is slot 13 on minimal and slot 37 on mainnet, so it also covers the step from a
        // slot number to its place within the epoch.
        EXPECT_EQ(committees_of(values.slots_per_epoch + 5), c.epoch_1_slot_5_committees);
        const PtcWindow window = genesis_ptc_window(set.active, set.balances, MIX, values, sizes);
        const auto first_16 = [](const std::vector<std::uint64_t>& ptc) {
            return std::vector<std::uint64_t>(ptc.begin(), ptc.begin() + 16);
        };
        // The window starts with one epoch of rows before slot 0, so slot 0 is at row
        // slots_per_epoch. On minimal that is row 8 of 24, and the last row belongs to slot 15.
        EXPECT_EQ(first_16(window[values.slots_per_epoch]), c.ptc_of_slot_0);
        EXPECT_EQ(first_16(window.back()), c.ptc_of_last_slot);
    }
}

TEST(Committees, EachEpochShufflesWithItsOwnSeed) {
    const Validators set = validators(64, 3);
    const EpochCommittees first(set.active, MIX, 0, consensus::MINIMAL_PRESET,
                                MINIMAL_COMMITTEE_SIZES);
    const EpochCommittees second(set.active, MIX, 1, consensus::MINIMAL_PRESET,
                                 MINIMAL_COMMITTEE_SIZES);
    // Slots 0 and 8 are each the first of their epoch and the mix is the same, so only the epoch's
    // part in the seed can make the members differ.
    const auto a = first.slot_members(0);
    const auto b = second.slot_members(8);
    EXPECT_FALSE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
}

TEST(Committees, RefusesASlotOutsideTheEpochAndAnIndexPastTheCount) {
    const Validators set = validators(64, 3);
    const EpochCommittees committees(set.active, MIX, 1, consensus::MINIMAL_PRESET,
                                     MINIMAL_COMMITTEE_SIZES);
    // Epoch 1 of the minimal preset covers slots 8 to 15, and 64 active validators give two
    // committees per slot. Slots 7 and 16 and index 2 are each one step outside, while slot 15
    // with index 1 is the last valid pair.
    EXPECT_THROW((void)committees.committee(7, 0), Failure);
    EXPECT_THROW((void)committees.slot_members(16), Failure);
    EXPECT_THROW((void)committees.committee(8, 2), Failure);
    EXPECT_NO_THROW((void)committees.committee(15, 1));
}

TEST(BalanceWeightedSelection, InOrderTakesEveryFullBalanceCandidateInTurn) {
    // 2048 ETH passes the 16-bit test for every random value, so the selection walks the
    // candidates in order, round after round.
    const std::vector<std::uint64_t> balances(10, 2048 * ETH);
    // The candidates are neither sorted nor contiguous, so the result shows that validator indices
    // are returned and not positions in the list. Seven picks from three candidates take two full
    // rounds and one more.
    const std::vector<std::uint64_t> candidates{7, 2, 9};
    EXPECT_EQ(balance_weighted_selection(candidates, balances, MIX, 7, 0),
              (std::vector<std::uint64_t>{7, 2, 9, 7, 2, 9, 7}));
}

TEST(BalanceWeightedSelection, InOrderKeepsTheCandidatesOrderAndFavoursLargeBalances) {
    // Candidate 0 holds 2048 ETH and is taken at every turn; 1 holds 32 ETH and passes only
    // when the random value is at most 1023 of 65535, about one turn in 64.
    const std::vector<std::uint64_t> balances{2048 * ETH, 32 * ETH};
    const std::vector<std::uint64_t> candidates{0, 1};
    const auto selected = balance_weighted_selection(candidates, balances, MIX, 4096, 0);
    const auto small = static_cast<std::uint64_t>(std::count(selected.begin(), selected.end(), 1));
    // About 63 of the 4096 picks are expected to be candidate 1, since each pass takes candidate 0
    // once and candidate 1 about one time in 64. The upper bound of 256 leaves room for chance
    // while still failing if balances were ignored.
    EXPECT_GT(small, 0U);
    EXPECT_LT(small, 4096U / 16);
    // Between two turns of candidate 0, candidate 1 appears at most once.
    for (std::size_t i = 1; i < selected.size(); ++i)
        EXPECT_FALSE(selected[i] == 1 && selected[i - 1] == 1) << i;
}

TEST(BalanceWeightedSelection, ShuffledIsElectrasProposerAndSyncCommitteeSampling) {
    // Gloas draws proposers by this selection from the active validators that are not slashed,
    // and sync committees from all active ones; with none slashed, as at genesis, both are the
    // sampling of Electra and Fulu.
    const Validators set = validators(1000, 7, 5);
    // Here the last argument is the number of shuffle rounds, where the in-order tests pass 0. The
    // set has 800 active indices among 1000 balances, so a mix-up of list position and validator
    // index would change the result.
    for (std::uint64_t rounds : {10U, 90U}) {
        const ssz::Root seed = seed_of(DOMAIN_BEACON_PROPOSER, 0, MIX);
        EXPECT_EQ(balance_weighted_selection(set.active, set.balances, seed, 1, rounds).front(),
                  proposer_index(set.active, set.balances, seed, rounds));
        EXPECT_EQ(balance_weighted_selection(set.active, set.balances, seed, 512, rounds),
                  sample_by_balance(set.active, set.balances, seed, 512, rounds, true));
    }
}

TEST(PtcWindow, HasAnEmptyPreviousEpochThenTheSlotsPtcs) {
    for (const Preset preset : {Preset::mainnet, Preset::minimal}) {
        const PresetValues& values = preset_values(preset);
        const CommitteeSizes& sizes = committee_sizes(preset);
        // Every fifth validator is inactive, index 0 among them, so a zero can only be filler and
        // never a real PTC member in this set.
        const Validators set = validators(1000, 7, 5);
        const PtcWindow window = genesis_ptc_window(set.active, set.balances, MIX, values, sizes);
        // The rows are indexed below, so a wrong size ends the test here.
        ASSERT_EQ(window.size(), (2 + consensus::MIN_SEED_LOOKAHEAD) * values.slots_per_epoch);
        for (std::uint64_t row = 0; row < window.size(); ++row) {
            ASSERT_EQ(window[row].size(), sizes.ptc_size);
            if (row < values.slots_per_epoch) {
                EXPECT_TRUE(std::all_of(window[row].begin(), window[row].end(),
                                        [](std::uint64_t index) { return index == 0; }));
                // The slot is computed by an unsigned subtraction that would wrap for these rows,
                // so they must be left before it.
                continue;
            }
            // A PTC's members sit on the slot's beacon committees.
            const std::uint64_t slot = row - values.slots_per_epoch;
            const EpochCommittees committees(set.active, MIX, slot / values.slots_per_epoch, values,
                                             sizes);
            const auto members = committees.slot_members(slot);
            for (const std::uint64_t index : window[row])
                ASSERT_NE(std::find(members.begin(), members.end(), index), members.end())
                    << "slot " << slot;
        }
        // The same input must give the same window again, and a single flipped bit in the mix must
        // change it.
        EXPECT_EQ(genesis_ptc_window(set.active, set.balances, MIX, values, sizes), window);
        ssz::Root other = MIX;
        other[0] ^= 1U;
        EXPECT_NE(genesis_ptc_window(set.active, set.balances, other, values, sizes), window);
    }
}

TEST(PtcWindow, NeedsAMemberInEverySlot) {
    // Minimal has 8 slots per epoch, so 7 validators leave one slot without any member to choose
    // from, and 8 give each slot exactly one. All hold 2048 ETH, so the refusal cannot come from
    // low balances.
    const Validators set = validators(7, 1);
    EXPECT_THROW((void)genesis_ptc_window(set.active, set.balances, MIX, consensus::MINIMAL_PRESET,
                                          MINIMAL_COMMITTEE_SIZES),
                 Failure);
    const Validators enough = validators(8, 1);
    EXPECT_NO_THROW((void)genesis_ptc_window(enough.active, enough.balances, MIX,
                                             consensus::MINIMAL_PRESET, MINIMAL_COMMITTEE_SIZES));
}

}  // namespace
}  // namespace vardel::beacon
