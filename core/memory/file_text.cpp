#include "core/memory/file_text.hpp"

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

/// What each step of read_to_end makes ready to read into: small for a small input, and at most
/// this much at a time, which is also what the memory may hold beyond what was read.
constexpr std::size_t FIRST_PIECE = std::size_t{64} << 10;
constexpr std::size_t LARGEST_PIECE = std::size_t{2} << 20;

}  // namespace

void fail_too_large(const std::string& shown, std::size_t limit) {
    throw Failure(shown + ": cannot read: larger than " + size_text(limit));
}

ReadEnd read_to_end(int fd, PageBuffer& pages, std::size_t max_size, std::size_t padding) {
    // One byte past the limit shows that there is more.
    const std::size_t most = max_size + 1 + padding;
    ReadEnd end;
    std::size_t ready = 0;  // Bytes at the start of the pages that are faulted in.
    for (;;) {
        if (end.size > max_size) {
            end.too_large = true;
            return end;
        }
        if (end.size + padding >= ready) {
            // The address space grows twofold, so that few remaps are needed; only the pages
            // read into are touched, a piece at a time.
            const std::size_t piece = std::clamp(end.size, FIRST_PIECE, LARGEST_PIECE);
            const std::size_t wanted = std::min(end.size + padding + piece, most);
            if (wanted > pages.capacity())
                pages.reserve(std::min(std::max(wanted, 2 * pages.capacity()), most));
            ready = pages.prefault_to(ready, wanted);
        }
        const ssize_t got = ::read(fd, pages.data() + end.size, ready - padding - end.size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            end.error = errno;
            return end;
        }
        if (got == 0) return end;
        end.size += static_cast<std::size_t>(got);
    }
}

FileText::FileText(const std::string& path, std::size_t max_size, std::size_t padding) {
    // An empty argument is still named, so the message does not start with a bare colon.
    const std::string shown = path.empty() ? "\"\"" : path;
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) throw Failure(shown + ": cannot open: " + errno_text(errno));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        throw Failure(shown + ": cannot read: " + errno_text(errno));
    if (S_ISDIR(status.st_mode)) throw Failure(shown + ": cannot read: is a directory");

    const bool regular = S_ISREG(status.st_mode);
    const auto size = static_cast<std::size_t>(std::max<off_t>(status.st_size, 0));
    if (regular && size > max_size) fail_too_large(shown, max_size);
    if (regular && mapping_.map(file.get(), size, padding)) {
        size_ = size;
        return;
    }
    // What is not a regular file (or one that grows) is counted while it is read.
    const ReadEnd end = read_to_end(file.get(), read_, max_size, padding);
    if (end.error != 0) throw Failure(shown + ": cannot read: " + errno_text(end.error));
    if (end.too_large) fail_too_large(shown, max_size);
    size_ = end.size;
}

}  // namespace vardel
