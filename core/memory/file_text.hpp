// Whole-file reading for the configuration, the JSON files and fillwick's env files.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "core/memory/file_mapping.hpp"
#include "core/memory/page_buffer.hpp"

namespace vardel {

/// Closes a file descriptor when it goes out of scope; a negative one is left alone.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

/// The most a configuration file may hold: thousands of times a real one, and a bound on what a
/// wrong path (a device, an endless pipe) makes a generator read.
inline constexpr std::size_t MAX_CONFIG_FILE_SIZE = std::size_t{256} << 20;

/// The most a JSON genesis file may hold (named-network files, vardel-hash's inputs). A published
/// genesis is a few megabytes; a generated one may be much larger than its configuration (every
/// "ETH" of a balance becomes eighteen digits, aliases repeat up to 64 MiB), and this leaves room
/// for what the largest configuration can give.
inline constexpr std::size_t MAX_GENESIS_FILE_SIZE = std::size_t{4} << 30;

/// "<shown>: cannot read: larger than <limit>", for a file found larger than `limit` bytes.
[[noreturn]] void fail_too_large(const std::string& shown, std::size_t limit);

/// Memory for text read whole asks for huge pages from this size on: faulting in hundreds of
/// megabytes page by page costs more than reading them.
inline constexpr std::size_t READ_HUGE_PAGES_FROM = std::size_t{2} << 20;

/// How read_to_end ended.
struct ReadEnd {
    std::size_t size = 0;    ///< The bytes read.
    bool too_large = false;  ///< More than the limit came; the reading stopped there.
    int error = 0;           ///< The errno of a read that failed, or 0.
};

/// Reads `fd` to its end into `pages`, from their start, counting against `max_size`; at least
/// `padding` zero bytes follow what was read. The memory grows by remapping and is faulted in a
/// piece at a time as it is read into: reading up to the limit holds the limit and a few
/// megabytes, never a copy or a doubled buffer. Throws std::bad_alloc.
ReadEnd read_to_end(int fd, PageBuffer& pages, std::size_t max_size, std::size_t padding);

/// The whole content of a file. A regular file is mapped rather than copied (see FileMapping for
/// a file that changes during the run); a pipe, a device, an empty file and any file the system
/// will not map are read into memory (read_to_end).
class FileText {
public:
    /// Reads the file at `path`, followed by at least `padding` zero bytes. Throws Failure
    /// naming the path when the file cannot be opened or read, is a directory, or holds more
    /// than `max_size` bytes: a regular file is refused by its size before it is read, anything
    /// else once it has given more.
    FileText(const std::string& path, std::size_t max_size, std::size_t padding = 0);
    FileText(const FileText&) = delete;
    FileText& operator=(const FileText&) = delete;

    std::string_view text() const noexcept {
        return {mapping_.data() != nullptr ? mapping_.data() : read_.data(), size_};
    }

private:
    FileMapping mapping_;
    PageBuffer read_{READ_HUGE_PAGES_FROM};
    std::size_t size_ = 0;
};

}  // namespace vardel
