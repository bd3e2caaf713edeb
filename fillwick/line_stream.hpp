// Streaming standard input through the substitution, one line at a time, with large buffers.
#pragma once

#include <cstddef>
#include <string_view>

#include "fillwick/byte_buffer.hpp"
#include "fillwick/substitution.hpp"

namespace vardel::fillwick {

/// Default size of the input and output buffers.
inline constexpr std::size_t STREAM_BUFFER_SIZE = std::size_t{1} << 17;

/// Default length from which a line is substituted in pieces rather than held whole.
inline constexpr std::size_t LONG_LINE_SIZE = std::size_t{4} << 20;

/// A buffered writer on a file descriptor that reports write errors as Failure.
class OutputBuffer {
public:
    explicit OutputBuffer(int fd, std::size_t flush_size = STREAM_BUFFER_SIZE)
        : fd_(fd), flush_size_(flush_size), pending_(flush_size) {}

    /// Buffers `text`; large text goes out at once, without a copy.
    void append(std::string_view text);

    /// The bytes not yet written, for appending in place.
    SubstitutedText& pending() noexcept { return pending_; }

    /// Writes the pending bytes once they reach the flush size.
    void flush_if_full() {
        if (pending_.size() >= flush_size_) flush();
    }

    /// Writes the pending bytes. On failure they are dropped and Failure thrown.
    void flush();

private:
    void write_all(std::string_view text) const;

    int fd_;
    std::size_t flush_size_;
    SubstitutedText pending_;
};

/// Reads `input_fd` to its end and appends every line, substituted, to `output`. A line ends
/// after a line feed or at the end of the input; only lines without a failure reach `output`.
/// Holds one buffer of input, grown for a line longer than `buffer_size` up to
/// `long_line_size`; a longer line goes through the substitution in pieces. Throws Failure on a
/// missing variable or a read error; `output` then holds exactly the lines before.
void filter_stream(int input_fd, OutputBuffer& output, Substitution& substitution,
                   std::size_t buffer_size = STREAM_BUFFER_SIZE,
                   std::size_t long_line_size = LONG_LINE_SIZE);

}  // namespace vardel::fillwick
