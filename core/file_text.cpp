#include "core/file_text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/failure.hpp"

namespace vardel {
namespace {

std::string errno_text(int error) {
    return std::generic_category().message(error);
}

}  // namespace

std::string read_whole_file(const std::string& path) {
    // An empty argument is still named, so the message does not start with a bare colon.
    const std::string shown = path.empty() ? "\"\"" : path;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Failure(shown + ": cannot open: " + errno_text(errno));
    const FileDescriptor file(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0) throw Failure(shown + ": cannot read: " + errno_text(errno));
    if (S_ISDIR(status.st_mode)) throw Failure(shown + ": cannot read: is a directory");

    // A regular file is read in one go; the spare byte shows the end without a second buffer.
    std::string text(S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) + 1 : 4096,
                     '\0');
    std::size_t size = 0;
    for (;;) {
        if (size == text.size()) text.resize(2 * size);
        const ssize_t got = ::read(file.get(), text.data() + size, text.size() - size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw Failure(shown + ": cannot read: " + errno_text(errno));
        if (got == 0) break;
        size += static_cast<std::size_t>(got);
    }
    text.resize(size);
    return text;
}

}  // namespace vardel
