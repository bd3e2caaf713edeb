// How the C library's heap treats large blocks, for programs that build large documents.
#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vardel {

/// Keeps large blocks in the heap, and freed memory there for the next ones. By default glibc
/// maps each large block apart and gives it back when freed, and trims the heap's free top:
/// a run that frees one stage's scratch (a configuration's key index, the reader's stacks) just
/// before the next stage asks for as much again then faults every page in twice. On a
/// 100,000-account configuration this spares a third of the page faults and about 14 % of the
/// run, on a state-heavy genesis a fifth of vardel-hash's faults; the peak memory stays about
/// the same. Only a hint: nothing depends on it.
inline void keep_freed_heap() noexcept {
#if defined(__GLIBC__)
    constexpr int LARGE = 1 << 30;
    static_cast<void>(mallopt(M_MMAP_THRESHOLD, LARGE));
    static_cast<void>(mallopt(M_TRIM_THRESHOLD, LARGE));
#endif
}

}  // namespace vardel
