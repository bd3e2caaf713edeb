#include "core/memory/file_mapping.hpp"

#include <sys/mman.h>

#include "core/memory/page_buffer.hpp"

namespace vardel {

FileMapping::~FileMapping() {
    if (base_ != nullptr) ::munmap(base_, length_);
}

bool FileMapping::map(int fd, std::size_t size, std::size_t padding) noexcept {
    if (base_ != nullptr || size == 0) return false;
    // Zero pages first, then the file over their start: the tail of the file's last page reads
    // as zeros, and so do the pages beyond, even when the file ends on a page boundary.
    const std::size_t length = PageBuffer::page_rounded(size + padding);
    void* base = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return false;
    // Not populated in advance: a reader that refuses a bad byte near the start of a large file
    // (or a sparse one) then reads no more of it than it checked.
    if (::mmap(base, size, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
        ::munmap(base, length);
        return false;
    }
    base_ = static_cast<char*>(base);
    length_ = length;
    return true;
}

}  // namespace vardel
