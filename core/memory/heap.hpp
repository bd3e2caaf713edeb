// How the C library's heap treats large blocks, for programs that build large documents.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>

#include <cstdlib>
#endif

namespace vardel {

/// Blocks below this size stay in the heap once keep_freed_heap has run.
inline constexpr int HEAP_KEEPS_BELOW = 1 << 30;

/// Keeps large blocks in the heap, and freed memory there for the next ones. By default glibc
/// maps each large block apart and gives it back when freed, and trims the heap's free top:
/// a run that frees one stage's scratch (a configuration's key index, the reader's stacks) just
/// before the next stage asks for as much again then faults every page in twice. What it spares
/// is in bench/RESULTS.md. Only a hint: nothing depends on it.
inline void keep_freed_heap() noexcept {
#if defined(__GLIBC__)
    static_cast<void>(mallopt(M_MMAP_THRESHOLD, HEAP_KEEPS_BELOW));
    static_cast<void>(mallopt(M_TRIM_THRESHOLD, HEAP_KEEPS_BELOW));
#endif
}

/// Grows the heap by `bytes` of address space, which what the run allocates next will fill, and
/// asks for it on transparent huge pages: a large configuration's tree and accounts then fault
/// in a 2 MB page at a time rather than 4 KB, and a fault costs much on a virtual machine. The
/// space is only reserved: a page counts in memory once it is touched, which makes
/// the peak about a huge page higher than on small pages. Must follow keep_freed_heap, which
/// keeps the block in the heap once it is freed. Only a hint: nothing depends on it.
inline void reserve_heap(std::size_t bytes) noexcept {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
    if (bytes < 2 * HUGE_PAGE || bytes >= static_cast<std::size_t>(HEAP_KEEPS_BELOW)) return;
    auto* block = static_cast<char*>(std::malloc(bytes));
    if (block == nullptr) return;
    // The huge pages that lie whole inside the block.
    const std::size_t skip =
        (HUGE_PAGE - reinterpret_cast<std::uintptr_t>(block) % HUGE_PAGE) % HUGE_PAGE;
    static_cast<void>(madvise(block + skip, (bytes - skip) & ~(HUGE_PAGE - 1), MADV_HUGEPAGE));
    std::free(block);
#else
    static_cast<void>(bytes);
#endif
}

/// reserve_heap for `per_byte` bytes of heap per byte of the files at `paths`, as far as their
/// sizes are known: a run that reads them ends up holding about that much.
inline void reserve_heap_for_files(std::span<const std::string> paths, std::size_t per_byte) {
    std::uintmax_t total = 0;
    for (const std::string& path : paths) {
        std::error_code unknown;
        const std::uintmax_t size = std::filesystem::file_size(path, unknown);
        if (!unknown) total += std::min<std::uintmax_t>(size, HEAP_KEEPS_BELOW);
    }
    reserve_heap(static_cast<std::size_t>(std::min<std::uintmax_t>(total, HEAP_KEEPS_BELOW)) *
                 per_byte);
}

}  // namespace vardel
