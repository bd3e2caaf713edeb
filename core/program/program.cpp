#include "core/program/program.hpp"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "core/failure.hpp"
#include "core/memory/heap.hpp"
#include "core/text/quoted.hpp"

namespace vardel {
namespace {

/// One line on standard error, whatever the message holds: line breaks become spaces, and no
/// other control character of a path, name or value reaches the terminal or log as it stands.
void print_diagnostic(std::string_view program, std::string message) {
    for (char& c : message)
        if (c == '\n' || c == '\r') c = ' ';
    message = escaped(message);
    if (program.empty())
        std::fprintf(stderr, "%s\n", message.c_str());
    else
        std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(),
                     message.c_str());
}

}  // namespace

int run_program(std::string_view program, const std::function<int()>& body, HeapUse heap) noexcept {
    // A closed pipe is a failed write like any other: reported, exit status 1.
    std::signal(SIGPIPE, SIG_IGN);
    if (heap.per_byte > 0) keep_freed_heap();
    try {
        if (heap.per_byte > 0) reserve_heap_for_files(heap.files, heap.per_byte);
        return body();
    } catch (const Failure& failure) {
        print_diagnostic(program, failure.what());
    } catch (const std::bad_alloc&) {
        print_diagnostic(program, "out of memory");
    } catch (const std::exception& error) {
        print_diagnostic(program, error.what());
    }
    return 1;
}

void write_all(int fd, std::string_view text) {
    iovec piece{const_cast<char*>(text.data()), text.size()};
    write_all(fd, std::span<iovec>(&piece, 1));
}

void write_all(int fd, std::span<iovec> pieces) {
    while (!pieces.empty()) {
        if (pieces.front().iov_len == 0) {
            pieces = pieces.subspan(1);
            continue;
        }
        const ssize_t n = ::writev(fd, pieces.data(), static_cast<int>(pieces.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Failure(std::string("cannot write standard output: ") + std::strerror(errno));
        }
        auto written = static_cast<std::size_t>(n);
        for (; !pieces.empty() && written >= pieces.front().iov_len; pieces = pieces.subspan(1))
            written -= pieces.front().iov_len;
        if (written > 0) {
            pieces.front().iov_base = static_cast<char*>(pieces.front().iov_base) + written;
            pieces.front().iov_len -= written;
        }
    }
}

}  // namespace vardel
