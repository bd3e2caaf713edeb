#include "fillwick/line_stream.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "core/failure.hpp"
#include "core/memory/page_buffer.hpp"
#include "core/program/program.hpp"

namespace vardel::fillwick {
namespace {

[[noreturn]] void fail_io(std::string_view what) {
    throw Failure(std::string(what) + ": " + std::strerror(errno));
}

/// Appends `text`, substituted, to the pending output, which writes what passes the held size
/// as it is made. On failure the output is as before. The held size grows with the text by
/// twice its length: memory stays bounded by the input, and a long line whose values are
/// short, the usual, is substituted once.
void substitute_into(std::string_view text, OutputBuffer& output, Substitution& substitution) {
    substitution.substitute_bounded(text, output.pending(), output,
                                    output.held_size() + 2 * text.size());
}

/// Appends the complete lines of `lines` to `output`, one line at a time, up to the first line
/// that fails, whose failure it passes on.
void filter_line_by_line(std::string_view lines, OutputBuffer& output, Substitution& substitution) {
    while (!lines.empty()) {
        const std::size_t lf = lines.find('\n');
        const std::size_t line_end = lf == std::string_view::npos ? lines.size() : lf + 1;
        substitute_into(lines.substr(0, line_end), output, substitution);
        lines.remove_prefix(line_end);
    }
}

/// Appends the complete lines of `lines` to `output`, substituted. Lines without a dollar sign
/// cannot hold a reference and go out as they stand. No match of either pattern holds a line
/// feed, so the two passes over many lines at once give the same text as line by line; only
/// which failure comes first depends on the order. A block that fails is therefore done again
/// line by line, which writes the lines before the failing one and fails there.
void filter_lines(std::string_view lines, OutputBuffer& output, Substitution& substitution) {
    if (std::memchr(lines.data(), '$', lines.size()) == nullptr) {
        output.append(lines);
        return;
    }
    try {
        substitute_into(lines, output, substitution);
    } catch (const Failure&) {
        filter_line_by_line(lines, output, substitution);
        throw;
    }
    output.flush_if_full();
}

/// One run over the input. The buffer holds the line not yet complete and grows for a long
/// line, which is held whole: nothing of a line is written before all its names have values.
class LineReader {
public:
    LineReader(OutputBuffer& output, Substitution& substitution, std::size_t buffer_size)
        : output_(output),
          substitution_(substitution),
          limit_(std::max<std::size_t>(buffer_size, 1)) {
        buffer_.reserve(limit_);
    }

    void run(int input_fd) {
        for (;;) {
            if (end_ == limit_) make_room();
            const ssize_t n = ::read(input_fd, buffer_.data() + end_, limit_ - end_);
            if (n < 0) {
                if (errno == EINTR) continue;
                fail_io("cannot read standard input");
            }
            if (n == 0) break;
            const std::size_t fresh = end_;
            end_ += static_cast<std::size_t>(n);
            const void* last_lf = memrchr(buffer_.data() + fresh, '\n', end_ - fresh);
            if (last_lf == nullptr) continue;
            const auto stop =
                static_cast<std::size_t>(static_cast<const char*>(last_lf) + 1 - buffer_.data());
            filter_lines({buffer_.data() + begin_, stop - begin_}, output_, substitution_);
            begin_ = stop;
        }
        if (begin_ < end_)
            filter_lines({buffer_.data() + begin_, end_ - begin_}, output_, substitution_);
    }

private:
    /// Frees room in the full buffer: drops the lines already done, or else grows the buffer.
    void make_room() {
        if (begin_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        if (end_ == limit_) {
            limit_ *= 2;
            buffer_.reserve(limit_);
        }
    }

    OutputBuffer& output_;
    Substitution& substitution_;
    std::size_t limit_;  // bounds the input held; the buffer's capacity is whole pages
    /// Long lines take huge pages from the size the substituted text takes them from.
    PageBuffer buffer_{SubstitutedText::HUGE_PAGES_FROM};
    std::size_t begin_ = 0;  // start of the line not yet complete
    std::size_t end_ = 0;
};

}  // namespace

void OutputBuffer::append(std::string_view text) {
    if (text.size() < flush_size_) {
        pending_.append(text);
        flush_if_full();
        return;
    }
    flush();
    write_all(text);
}

void OutputBuffer::flush() {
    const std::string_view pending = pending_.view();
    pending_.clear();
    write_all(pending);
}

void OutputBuffer::write_all(std::string_view text) const {
    vardel::write_all(fd_, text);
}

void filter_stream(int input_fd, OutputBuffer& output, Substitution& substitution,
                   std::size_t buffer_size) {
    LineReader(output, substitution, buffer_size).run(input_fd);
}

}  // namespace vardel::fillwick
