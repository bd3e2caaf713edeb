#include "core/file_text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include "core/failure.hpp"

namespace vardel {
namespace {

std::string errno_text(int error) {
    return std::generic_category().message(error);
}

std::string size_text(std::size_t bytes) {
    if (bytes >= (std::size_t{1} << 30) && bytes % (std::size_t{1} << 30) == 0)
        return std::to_string(bytes >> 30) + " GiB";
    if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

void fail_too_large(const std::string& shown, std::size_t limit) {
    throw Failure(shown + ": cannot read: larger than " + size_text(limit));
}

FileText::FileText(const std::string& path, std::size_t max_size) {
    // An empty argument is still named, so the message does not start with a bare colon.
    const std::string shown = path.empty() ? "\"\"" : path;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Failure(shown + ": cannot open: " + errno_text(errno));
    const FileDescriptor file(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0) throw Failure(shown + ": cannot read: " + errno_text(errno));
    if (S_ISDIR(status.st_mode)) throw Failure(shown + ": cannot read: is a directory");

    const bool regular = S_ISREG(status.st_mode);
    const auto size = static_cast<std::size_t>(std::max<off_t>(status.st_size, 0));
    if (regular && size > max_size) fail_too_large(shown, max_size);
    if (regular && mapping_.map(fd, size, 0)) {
        mapped_size_ = size;
        return;
    }

    // The spare byte shows the end without a second buffer.
    read_.assign(regular ? size + 1 : 4096, '\0');
    std::size_t got_size = 0;
    for (;;) {
        // What is not a regular file (or one that grows) is counted while it is read: the spare
        // byte past the limit shows that there is more.
        if (got_size > max_size) fail_too_large(shown, max_size);
        if (got_size == read_.size()) read_.resize(std::min(2 * got_size, max_size + 1));
        const ssize_t got = ::read(file.get(), read_.data() + got_size, read_.size() - got_size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw Failure(shown + ": cannot read: " + errno_text(errno));
        if (got == 0) break;
        got_size += static_cast<std::size_t>(got);
    }
    read_.resize(got_size);
}

}  // namespace vardel
