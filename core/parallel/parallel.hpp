// Work spread over the CPUs this process may run on: the ones of its affinity mask (taskset,
// cgroups' cpusets), not every CPU of the machine, so that a run confined to two CPUs does not
// start fifteen threads that take turns.
#pragma once

#include <cstdint>
#include <functional>

namespace vardel::parallel {

/// The number of CPUs in the calling thread's affinity mask; at least 1.
unsigned allowed_cpus() noexcept;

/// Calls `work(i)` once for each i in [0, count), on `threads` threads at most (the calling one
/// among them). The indices are handed out `piece` at a time from a shared counter, so that a
/// thread held up on a busy CPU leaves the rest to the others instead of holding up the end.
/// The first exception `work` throws stops the handing out and is rethrown here once every
/// thread has finished.
void for_each_index(std::uint64_t count, unsigned threads, std::uint64_t piece,
                    const std::function<void(std::uint64_t)>& work);

}  // namespace vardel::parallel
