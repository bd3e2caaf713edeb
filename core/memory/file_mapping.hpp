// A regular file mapped into memory read-only, for input read in bulk without a copy.
#pragma once

#include <cstddef>

namespace vardel {

/// The first bytes of an open regular file, mapped read-only and private, followed by zero
/// bytes: a reader that stops at a zero byte, or loads aligned blocks, never runs past the
/// end. The mapping shows the file as it is while it is read: a file changed during the run may
/// show its new bytes, and pages that a truncation removed fault with SIGBUS. Callers map
/// only files that nobody writes during the run and read anything else into memory.
class FileMapping {
public:
    FileMapping() noexcept = default;
    ~FileMapping();
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    /// Maps the first `size` bytes of `fd`, followed by at least `padding` zero bytes. The file
    /// is read as its pages are first touched. False when the system refuses; nothing is mapped
    /// then.
    bool map(int fd, std::size_t size, std::size_t padding) noexcept;

    const char* data() const noexcept { return base_; }

private:
    char* base_ = nullptr;
    std::size_t length_ = 0;
};

}  // namespace vardel
