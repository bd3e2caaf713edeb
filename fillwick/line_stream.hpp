// Streaming standard input through the substitution, one line at a time, with large buffers.
#pragma once

#include <cstddef>
#include <string_view>

#include "fillwick/substitution.hpp"

namespace vardel::fillwick {

/// Default size of the input and output buffers.
inline constexpr std::size_t STREAM_BUFFER_SIZE = std::size_t{1} << 17;

/// Default size up to which the output of a line is held before any of it is written, beyond
/// twice the line's length.
inline constexpr std::size_t HELD_OUTPUT_SIZE = std::size_t{4} << 20;

/// A buffered writer on a file descriptor that reports write errors as Failure.
class OutputBuffer final : public TextSink {
public:
    explicit OutputBuffer(int fd, std::size_t flush_size = STREAM_BUFFER_SIZE,
                          std::size_t held_size = HELD_OUTPUT_SIZE)
        : fd_(fd), flush_size_(flush_size), held_size_(held_size), pending_(flush_size) {}
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;
    ~OutputBuffer() = default;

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

    /// The size up to which a line's output is held before any of it is written.
    std::size_t held_size() const noexcept { return held_size_; }

    /// Writes `text` at once, after nothing but the pending bytes, which it is part of or
    /// follows: the pending text spills here once it passes the held size.
    void write(std::string_view text) override { write_all(text); }

private:
    void write_all(std::string_view text) const;

    int fd_;
    std::size_t flush_size_;
    std::size_t held_size_;
    SubstitutedText pending_;
};

/// Reads `input_fd` to its end and appends every line, substituted, to `output`. A line ends
/// after a line feed or at the end of the input; only lines without a failure reach `output`.
/// Holds one buffer of input, grown for a line longer than `buffer_size`, and of a line's output
/// at most the output's held size plus twice the line's length: a line whose output is longer
/// is substituted twice, first to look up every name it needs, then to write its output as it
/// goes. Throws Failure on a
/// missing variable or a read error; `output` then holds exactly the lines before.
void filter_stream(int input_fd, OutputBuffer& output, Substitution& substitution,
                   std::size_t buffer_size = STREAM_BUFFER_SIZE);

}  // namespace vardel::fillwick
