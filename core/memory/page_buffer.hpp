// Large buffers in memory of their own, for the text that the programs read and write in bulk.
#pragma once

#include <cstddef>

namespace vardel {

/// Zero-filled anonymous memory in whole pages that grows by remapping: growth copies nothing
/// and never holds two full-size buffers, and advice given to the whole mapping never splits it
/// (which would make the next remap fail). From `huge_pages_from` bytes on, the memory asks for
/// transparent huge pages: faulting in hundreds of megabytes page by page costs more than
/// reading or writing them. Meant for the few long-lived buffers of a run.
class PageBuffer {
public:
    explicit PageBuffer(std::size_t huge_pages_from) noexcept : huge_pages_from_(huge_pages_from) {}
    ~PageBuffer();
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;

    char* data() const noexcept { return base_; }
    /// Bytes at data() that may be used: whole pages.
    std::size_t capacity() const noexcept { return capacity_; }

    /// Makes the capacity at least `n` bytes, keeping the content. Throws std::bad_alloc.
    void reserve(std::size_t n);

    /// Faults in the pages of the bytes [from, to) now rather than one at a time on first touch.
    /// A hint only: older kernels refuse it. `from` is a multiple of the page size.
    void prefault(std::size_t from, std::size_t to) noexcept;

    /// Faults in the pages after the first `ready` bytes (as prefault) up to `wanted` bytes,
    /// rounded up to whole pages and within the capacity; returns the bytes ready then.
    std::size_t prefault_to(std::size_t ready, std::size_t wanted) noexcept {
        const std::size_t next =
            page_rounded(wanted) < capacity_ ? page_rounded(wanted) : capacity_;
        prefault(ready, next);
        return next;
    }

    /// `n` rounded up to whole pages.
    static std::size_t page_rounded(std::size_t n) noexcept;

private:
    char* base_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t huge_pages_from_;
};

}  // namespace vardel
