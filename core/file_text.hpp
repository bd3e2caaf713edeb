// Whole-file reading for the configuration and the named-network files.
#pragma once

#include <unistd.h>

#include <string>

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

/// The whole content of the file at `path`. Throws Failure naming the path when the file cannot
/// be opened or read, or is a directory.
std::string read_whole_file(const std::string& path);

}  // namespace vardel
