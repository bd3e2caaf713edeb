// The work spread over threads: every index done once whatever the number of threads and the
// size of the pieces, the affinity mask counted, a failure in one thread reported once.
#include "core/parallel/parallel.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vardel::parallel {
namespace {

TEST(ForEachIndex, EveryIndexOnceForAnyThreadsAndPieces) {
    struct Case {
        std::uint64_t count;
        unsigned threads;
        std::uint64_t piece;
    };
    for (const Case c : {Case{0, 4, 8}, Case{1, 4, 8}, Case{1000, 1, 8}, Case{1000, 2, 8},
                         Case{1000, 16, 1}, Case{1001, 7, 8}, Case{5, 64, 8}, Case{37, 3, 0}}) {
        const auto done = std::make_unique<std::atomic<int>[]>(c.count + 1);
        for_each_index(c.count, c.threads, c.piece, [&](std::uint64_t i) { ++done[i]; });
        for (std::uint64_t i = 0; i < c.count; ++i)
            ASSERT_EQ(done[i].load(), 1) << i << " of " << c.count << " on " << c.threads;
    }
}

TEST(ForEachIndex, UsesTheThreadsItIsGiven) {
    std::mutex lock;
    std::vector<std::thread::id> seen;
    std::atomic<int> waiting{0};
    // Each of the first pieces waits until four threads are in, so no thread can take them all.
    for_each_index(4, 4, 1, [&](std::uint64_t) {
        ++waiting;
        while (waiting.load() < 4)
            std::this_thread::yield();
        const std::lock_guard guard(lock);
        seen.push_back(std::this_thread::get_id());
    });
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()) - seen.begin(), 4);
}

TEST(ForEachIndex, AFailureStopsTheWorkAndIsRethrownOnce) {
    std::atomic<std::uint64_t> done{0};
    EXPECT_THROW(for_each_index(100000, 4, 8,
                                [&](std::uint64_t i) {
                                    if (i == 100) throw std::runtime_error("index 100");
                                    ++done;
                                }),
                 std::runtime_error);
    EXPECT_LT(done.load(), 100000U);
}

TEST(AllowedCpus, TheAffinityMaskNotTheMachine) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(allowed_cpus(), static_cast<unsigned>(CPU_COUNT(&saved)));
    std::size_t first = 0;
    while (!CPU_ISSET(first, &saved))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(allowed_cpus(), 1U);
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}

}  // namespace
}  // namespace vardel::parallel
