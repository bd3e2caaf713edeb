// Whole-file reading for the configuration and the named-network files.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "core/memory/file_mapping.hpp"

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

/// The whole content of a file. A regular file is mapped rather than copied (see FileMapping for
/// a file that changes during the run); a pipe, a device, an empty file and any file the system
/// will not map are read into memory.
class FileText {
public:
    /// Reads the file at `path`. Throws Failure naming the path when the file cannot be opened or
    /// read, is a directory, or holds more than `max_size` bytes: a regular file is refused by
    /// its size before it is read, anything else once it has given more.
    FileText(const std::string& path, std::size_t max_size);
    FileText(const FileText&) = delete;
    FileText& operator=(const FileText&) = delete;

    std::string_view text() const noexcept {
        return mapping_.data() != nullptr ? std::string_view(mapping_.data(), mapped_size_)
                                          : std::string_view(read_);
    }

private:
    FileMapping mapping_;
    std::size_t mapped_size_ = 0;
    std::string read_;
};

}  // namespace vardel
