// The swap-or-not shuffle against Lodestar's computeShuffledIndex (@lodestar/state-transition
// 1.46.0) for the seed SHA-256("vardel"), with the mainnet preset's 90 rounds and the minimal
// preset's 10; and the shuffle is a permutation.
#include "beacon/shuffling.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/derivation/hex.hpp"

namespace vardel::beacon {
namespace {

ssz::Root vardel_seed() {
    const auto bytes = derivation::test::from_hex(
        "6ec72c218855d0fd466855252fe24b45e6e0f90ae1c5a23de64ff1338bd4b997");
    ssz::Root seed{};
    // The 64 hex digits give exactly the 32 bytes that a root holds, so the copy fills the seed
    // and does not run past it.
    std::copy(bytes.begin(), bytes.end(), seed.begin());
    return seed;
}

// The index must be below the count. The row {0, 100, 21, 95} says that index 0 of 100 goes to 21
// after 90 rounds and to 95 after 10.
struct ShuffleCase {
    std::uint64_t index;
    std::uint64_t count;
    std::uint64_t mainnet;  ///< 90 rounds
    std::uint64_t minimal;  ///< 10 rounds
};

const ShuffleCase SHUFFLE_CASES[] = {
    {0, 1, 0, 0},      {0, 100, 21, 95},      {1, 100, 72, 43},      {57, 100, 68, 71},
    {99, 100, 59, 42}, {300, 1000, 216, 945}, {999, 1000, 421, 291},
};

TEST(Shuffling, ShuffledIndexesAsLodestarComputesThem) {
    for (const auto& c : SHUFFLE_CASES) {
        EXPECT_EQ(Shuffling(vardel_seed(), c.count, 90).shuffled_index(c.index), c.mainnet)
            << c.index << " of " << c.count;
        EXPECT_EQ(Shuffling(vardel_seed(), c.count, 10).shuffled_index(c.index), c.minimal)
            << c.index << " of " << c.count;
    }
}

TEST(Shuffling, IsAPermutation) {
    // One hash serves 256 positions in the swap-or-not shuffle, so 255, 256 and 257 lie around the
    // point where a second one is needed.
    for (const std::uint64_t count : {1U, 2U, 255U, 256U, 257U, 1000U}) {
        Shuffling shuffling(vardel_seed(), count, 90);
        std::vector<std::uint64_t> seen;
        for (std::uint64_t i = 0; i < count; ++i)
            seen.push_back(shuffling.shuffled_index(i));
        std::sort(seen.begin(), seen.end());
        // Sorted, the results must be 0 to count - 1. For a count of 2, {1, 0} passes while {1, 1}
        // fails at 0.
        for (std::uint64_t i = 0; i < count; ++i)
            ASSERT_EQ(seen[i], i) << count;
    }
}

}  // namespace
}  // namespace vardel::beacon
