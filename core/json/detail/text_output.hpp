// The writer's output buffer and its one printer, which the tree and the kept values share.
#pragma once

#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/detail/text_memory.hpp"
#include "core/program/program.hpp"

namespace vardel::json::detail {

/// The output text, streamed through a buffer of fixed size to standard output, or gathered
/// into a string. Long strings that print as they are stay where they are (mostly in the text
/// of the file read) and are written from there, after what the buffer holds before them.
class TextBuffer {
public:
    /// Bytes that one call may reserve at most.
    static constexpr std::size_t CAPACITY = std::size_t{256} << 10;

    /// Text written to standard output when `into` is null, else appended to `*into`.
    explicit TextBuffer(std::string* into) : into_(into) {}

    /// Room for `n` more bytes at the end, `n` at most CAPACITY; `commit` then counts those
    /// written. The buffer grows to CAPACITY as needed, so a short text touches little memory.
    char* reserve(std::size_t n) {
        // The memory may grow past CAPACITY (it grows twofold from its first size); the text in
        // it never does.
        if (size_ + n > CAPACITY) flush({});
        if (size_ + n > memory_.limit()) memory_.make_ready(size_ + n);
        return memory_.data() + size_;
    }
    void commit(const char* end) { size_ = static_cast<std::size_t>(end - memory_.data()); }

    void append(std::string_view text) {
        if (text.size() > CAPACITY / 4) return flush(text);
        char* out = reserve(text.size());
        std::memcpy(out, text.data(), text.size());
        size_ += text.size();
    }
    void append(char c) {
        *reserve(1) = c;
        ++size_;
    }
    /// A line feed and the indentation of `level`.
    void indent(std::size_t level) {
        char* out = reserve(1 + 2 * level);
        *out = '\n';
        std::memset(out + 1, ' ', 2 * level);
        size_ += 1 + 2 * level;
    }
    /// Puts `text` at the end as it stands, without copying it into the buffer.
    void append_in_place(std::string_view text) { flush(text); }

    /// Writes out what the buffer holds.
    void finish() { flush({}); }

private:
    /// Writes out the buffer's text followed by `then`; the buffer is empty afterwards.
    void flush(std::string_view then) {
        if (into_ != nullptr) {
            into_->append(memory_.data(), size_);
            into_->append(then);
        } else {
            std::array<iovec, 2> pieces = {iovec{memory_.data(), size_},
                                           iovec{const_cast<char*>(then.data()), then.size()}};
            write_all(STDOUT_FILENO, pieces);
        }
        size_ = 0;
    }

    std::string* into_;
    detail::TextMemory memory_;
    std::size_t size_ = 0;
};

/// Appends `text` as a JSON string: quoted, with the fixed escape table.
void append_string(TextBuffer& buffer, std::string_view text);

/// The one printer of JSON text: it takes a value's events, from a walk of the tree or from the
/// reader going over a kept text, and writes the output form: two-space indentation, a line per
/// entry, ": " after a key, "{}" and "[]" for empty containers. An opening bracket goes out at
/// once; whether its container is empty shows when it closes before any entry.
class ValuePrinter {
public:
    explicit ValuePrinter(TextBuffer& out) : out_(out) {}

    /// A scalar's output text: null, true, false, or a number's.
    void literal(std::string_view text) {
        entry();
        out_.append(text);
    }
    void string(std::string_view text) {
        entry();
        append_string(out_, text);
    }
    void key(std::string_view text) {
        member();
        append_string(out_, text);
        out_.append(": ");
        after_key_ = true;
    }
    void open(char bracket) {
        entry();
        out_.append(bracket);
        open_.push_back(false);
    }
    void close(char bracket) {
        const bool had_entries = open_.back();
        open_.pop_back();
        if (had_entries) out_.indent(open_.size());
        out_.append(bracket);
    }

private:
    /// What goes before a value: a key's value follows its key, an element its comma and line.
    void entry() {
        if (after_key_ || open_.empty()) {
            after_key_ = false;
            return;
        }
        member();
    }
    void member() {
        if (open_.back()) out_.append(',');
        open_.back() = true;
        out_.indent(open_.size());
    }

    TextBuffer& out_;
    std::vector<bool> open_;  ///< For each open container: whether an entry has been printed.
    bool after_key_ = false;
};

}  // namespace vardel::json::detail
