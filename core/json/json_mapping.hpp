// Memory for the JSON reader's input text and the writer's output text.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <new>

namespace vardel::json::detail {

/// Zero-filled anonymous memory that grows by remapping, so that growth copies nothing and
/// never holds two full-size buffers. Pages are faulted in ahead of use, a few megabytes per
/// call, and large mappings ask for huge pages: faulting in a hundred megabytes page by page
/// costs more than parsing or writing them.
class Mapping {
public:
    Mapping() = default;
    ~Mapping() {
        if (base_ != nullptr) ::munmap(base_, capacity_);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;

    char* data() const { return base_; }
    /// Bytes at data() that are ready for use.
    std::size_t limit() const { return ready_; }

    /// Makes at least the first `n` bytes ready, growing the mapping when needed.
    void make_ready(std::size_t n) {
        if (n > capacity_) grow(n);
        std::size_t ready = std::min(capacity_, round_up(std::max(n, ready_ + POPULATE_STEP)));
#ifdef MADV_POPULATE_WRITE
        // A hint only: older kernels refuse it and fault the pages in on first touch.
        ::madvise(base_ + ready_, ready - ready_, MADV_POPULATE_WRITE);
#endif
        ready_ = ready;
    }

private:
    static constexpr std::size_t POPULATE_STEP = std::size_t{2} << 20;
    static constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

    static std::size_t round_up(std::size_t n) {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        return (n + page - 1) / page * page;
    }

    void grow(std::size_t n) {
        const std::size_t capacity = round_up(std::max({n, 2 * capacity_, std::size_t{64} << 10}));
        void* base = base_ == nullptr ? ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                      : ::mremap(base_, capacity_, capacity, MREMAP_MAYMOVE);
        if (base == MAP_FAILED) throw std::bad_alloc();
        base_ = static_cast<char*>(base);
        capacity_ = capacity;
#ifdef MADV_HUGEPAGE
        if (capacity_ >= HUGE_PAGE) ::madvise(base_, capacity_, MADV_HUGEPAGE);
#endif
    }

    char* base_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t ready_ = 0;
};

}  // namespace vardel::json::detail
