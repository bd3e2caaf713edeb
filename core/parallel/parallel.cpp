/*
 * Counts the CPUs open to the caller and spreads calls over indices across threads that draw from
 * one atomic counter and keep the first exception.
 */
#include "core/parallel/parallel.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vardel::parallel {

unsigned allowed_cpus() noexcept {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
}

void for_each_index(std::uint64_t count, unsigned threads, std::uint64_t piece,
                    const std::function<void(std::uint64_t)>& work) {
    piece = std::max<std::uint64_t>(piece, 1);
    std::atomic<std::uint64_t> next{0};
    std::mutex failure_lock;
    std::exception_ptr failure;
    const auto take_pieces = [&] {
        try {
            for (std::uint64_t first = next.fetch_add(piece); first < count;
                 first = next.fetch_add(piece))
                for (std::uint64_t i = first; i < std::min(first + piece, count); ++i)
                    work(i);
        } catch (...) {
            // Later fetch_add calls now yield at least count, so the other threads stop after the
            // piece they hold.
            next.store(count);
            const std::lock_guard lock(failure_lock);
            if (!failure) failure = std::current_exception();
        }
    };
    // With count 10 and piece 4 this is 3, so 8 allowed threads shrink to 3, the caller included.
    const std::uint64_t pieces = (count + piece - 1) / piece;
    const auto helpers = std::min<std::uint64_t>(std::max(threads, 1U), pieces);
    std::vector<std::jthread> workers;
    for (std::uint64_t t = 1; t < helpers; ++t)
        workers.emplace_back(take_pieces);
    take_pieces();
    // Joins the helpers, so failure can be read without the lock and no thread outlives the locals
    // it refers to.
    workers.clear();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace vardel::parallel
