// What every program does around its work: standard output written whole, failures reported
// as one line on standard error with exit status 1.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace vardel {

/// How a run that builds large documents from files uses the heap (see core/memory/heap.hpp):
/// with `per_byte` set, freed memory stays in the heap for the next stage, and `per_byte` bytes
/// of heap per byte of `files` are set aside on huge pages before `body` runs.
struct HeapUse {
    std::span<const std::string> files;
    std::size_t per_byte = 0;
};

/// Runs `body` and returns its exit status. A failure it throws is written to standard error
/// as one line, "<program>: <message>" (the message alone when `program` is empty), and the
/// status is 1. A closed pipe makes writes fail instead of ending the process.
int run_program(std::string_view program, const std::function<int()>& body,
                HeapUse heap = {}) noexcept;

/// Writes all of `text` to `fd`, whatever the size of each write. Throws Failure
/// "cannot write standard output: <reason>".
void write_all(int fd, std::string_view text);

/// Writes all of `pieces` to `fd`, in order, with as few calls as the system allows; `pieces`
/// is used up. Throws as write_all(int, std::string_view).
void write_all(int fd, std::span<iovec> pieces);

}  // namespace vardel
