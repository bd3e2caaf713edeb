#include "fillwick/byte_buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>

namespace vardel::fillwick {
namespace {

/// From this size on a buffer asks for transparent huge pages.
constexpr std::size_t HUGE_PAGE_THRESHOLD = std::size_t{8} << 20;

std::size_t page_rounded(std::size_t size) noexcept {
    static const auto page_size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (size + page_size - 1) / page_size * page_size;
}

}  // namespace

ByteBuffer::~ByteBuffer() {
    if (data_ != nullptr) ::munmap(data_, capacity_);
}

// Whole mappings rather than malloc: mremap grows them without copying, and advice given to the
// whole mapping never splits it, which would make the next mremap fail.
void ByteBuffer::reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    const std::size_t mapped = page_rounded(capacity);
    void* grown = data_ == nullptr ? ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE,
                                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                   : ::mremap(data_, capacity_, mapped, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    capacity_ = mapped;
    if (capacity_ >= HUGE_PAGE_THRESHOLD) ::madvise(data_, capacity_, MADV_HUGEPAGE);
}

void ByteBuffer::grow(std::size_t extra) {
    reserve(std::max(size_ + extra, 2 * capacity_));
}

}  // namespace vardel::fillwick
