/*
 * Holds a growable byte buffer in an anonymous private mapping of its own, resized and released
 * through the kernel instead of the heap. Growth may move the mapping, so a pointer taken from
 * data() must be fetched again after reserve.
 */
#include "core/memory/page_buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace vardel {

PageBuffer::~PageBuffer() {
    if (base_ != nullptr) ::munmap(base_, capacity_);
}

std::size_t PageBuffer::page_rounded(std::size_t n) noexcept {
    static const auto page_size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, 4097 gives 8192, while 4096 and 0 stay as they are.
    return (n + page_size - 1) / page_size * page_size;
}

void PageBuffer::reserve(std::size_t n) {
    if (n <= capacity_) return;
    const std::size_t capacity = page_rounded(n);
    void* base = base_ == nullptr ? ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                  : ::mremap(base_, capacity_, capacity, MREMAP_MAYMOVE);
    // Thrown before either member changes: a failed growth leaves the old mapping, its content and
    // its capacity in place.
    if (base == MAP_FAILED) throw std::bad_alloc();
    base_ = static_cast<char*>(base);
    capacity_ = capacity;
#ifdef MADV_HUGEPAGE
    if (capacity_ >= huge_pages_from_) ::madvise(base_, capacity_, MADV_HUGEPAGE);
#endif
}

void PageBuffer::prefault(std::size_t from, std::size_t to) noexcept {
#ifdef MADV_POPULATE_WRITE
    if (from < to) ::madvise(base_ + from, to - from, MADV_POPULATE_WRITE);
#else
    static_cast<void>(from);
    static_cast<void>(to);
#endif
}

}  // namespace vardel
