// The per-line substitution of fillwick: ${NAME} references first, then $NAME references.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/failure.hpp"
#include "core/memory/page_buffer.hpp"
#include "fillwick/byte_buffer.hpp"
#include "fillwick/value_cache.hpp"
#include "fillwick/variable_sources.hpp"

namespace vardel::fillwick {

/// Removes from both ends every Unicode whitespace character (general category Zs, or
/// bidirectional class WS, B or S: 29 characters, matched in their UTF-8 encoding), then every
/// apostrophe. Whitespace uncovered by the second step stays.
std::string_view trim_value(std::string_view raw) noexcept;

/// The two passes as the patterns `bracket_sub_re` "\$\{([A-Z0-9_]+)\}" and `basic_sub_re`
/// "\$([A-Z0-9_]+)" state them, each a left-to-right search with RE2 that replaces every match.
/// Slow; the reference that Substitution's scanner, which finds the same matches by hand, is
/// tested against. Throws Failure for the first name without a value that the passes meet.
std::string substitute_by_patterns(std::string_view line, const VariableSources& sources);

/// Substituted text: bytes with a size, in pages of their own (see PageBuffer), with always at
/// least SLACK bytes of room past the end. A short part then goes in with one copy of fixed
/// size, whose cost does not depend on the part's length, rather than with a memcpy that
/// branches on it.
class SubstitutedText {
public:
    static constexpr std::size_t SLACK = 64;

    SubstitutedText() = default;
    explicit SubstitutedText(std::size_t capacity) { pages_.reserve(capacity + SLACK); }

    std::size_t size() const noexcept { return size_; }
    std::string_view view() const noexcept { return {pages_.data(), size_}; }
    void clear() noexcept { size_ = 0; }
    /// Drops the bytes from `size` on; `size` must not exceed size().
    void truncate(std::size_t size) noexcept { size_ = size; }

    void append(std::string_view text) {
        char* const at = room(text.size());
        if (!text.empty()) std::memcpy(at, text.data(), text.size());
        size_ += text.size();
    }

    /// Appends `text`, whose memory may be read on up to `readable_end`.
    void append(std::string_view text, const char* readable_end) {
        if (text.size() <= SLACK && readable_end - text.data() >= std::ptrdiff_t{SLACK}) {
            std::memcpy(room(SLACK), text.data(), SLACK);
            size_ += text.size();
        } else {
            append(text);
        }
    }

private:
    /// From this size on the text asks for transparent huge pages.
    static constexpr std::size_t HUGE_PAGES_FROM = std::size_t{8} << 20;

    /// Where `n` bytes go, with SLACK bytes of room after them. Throws std::bad_alloc.
    char* room(std::size_t n) {
        if (n + SLACK > pages_.capacity() - size_) grow(n);
        return pages_.data() + size_;
    }
    void grow(std::size_t n);

    PageBuffer pages_{HUGE_PAGES_FROM};
    std::size_t size_ = 0;
};

/// Replaces the variable references of a line: ${NAME} in the bracket pass, then $NAME in the
/// basic pass over its result, each value trimmed and inserted literally. Both passes go in one
/// scan of the line, which writes each byte of the result once.
class Substitution {
public:
    /// `sources` must outlive this object.
    explicit Substitution(const VariableSources& sources) : sources_(sources) {}

    /// Appends to `out` the text `text`, one line, with the bracket pass, then the basic pass
    /// applied. Throws Failure for the first bracket reference whose name has no value, else for
    /// the first basic one; `out` may then hold part of the result, for the caller to cut off.
    /// Neither kind of reference holds a line feed, so `text` may also be several whole lines:
    /// the result is then the lines' results joined, but the failure, if any, need not be that
    /// of the first failing line.
    void substitute(std::string_view text, SubstitutedText& out);

    /// The same, for a result in a ByteBuffer; `out` is left as it was on failure.
    void substitute(std::string_view text, ByteBuffer& out);

    /// A line too long to hold twice goes in pieces instead: begin_long_line(), then
    /// add_long_line_piece() until the end of the line, then finish_long_line(). Together they
    /// give what substitute() gives for the whole line, but hold only its result.
    void begin_long_line();

    /// Substitutes `piece`, the next part of the long line, up to where a reference might go on
    /// in the next piece: up to its last dollar sign, or to its end when `last`. Returns how
    /// many bytes it took; the rest must come again at the start of the next piece. Throws
    /// Failure for a bracket reference without a value.
    std::size_t add_long_line_piece(std::string_view piece, bool last);

    /// Hands the long line's result to `write`. Throws Failure, before any call to `write`, when
    /// a name of the line has no value.
    void finish_long_line(const std::function<void(std::string_view)>& write);

private:
    void begin(SubstitutedText& out);
    void scan(std::string_view text);
    /// Text of the line, which may be read on up to `readable_end`.
    void plain(std::string_view text, const char* readable_end) {
        if (pending_)
            plain_after_pending(text, readable_end);
        else
            out_->append(text, readable_end);
    }
    void plain_after_pending(std::string_view text, const char* readable_end);
    /// A value that the bracket pass inserts, searched by the basic pass.
    void inserted(const InsertedValue& value) {
        if (pending_ || value.has_dollar)
            inserted_searched(value.text);
        else
            insert_value(value.text);
    }
    void inserted_searched(std::string_view text);
    void insert_value(std::string_view value) {
        out_->append(value, value.data() + value.size() + ValueCache::PADDING);
    }
    void begin_pending(std::string_view name);
    void end_pending();
    void end_line();
    /// The value for a bracket reference. The name may be read on up to `readable_end`.
    const InsertedValue& sub(std::string_view var_name, const char* readable_end) {
        if (const InsertedValue* known = values_.find(var_name, readable_end)) return *known;
        return sub_first(var_name);
    }
    const InsertedValue& sub_first(std::string_view var_name);
    /// The value for a basic reference; the empty string once the line fails.
    std::string_view sub_basic(std::string_view var_name, const char* readable_end) {
        if (basic_failure_) return ValueCache::NOTHING;
        if (const InsertedValue* known = values_.find(var_name, readable_end)) return known->text;
        return sub_basic_first(var_name);
    }
    std::string_view sub_basic_first(std::string_view var_name);

    const VariableSources& sources_;
    /// The sources never change, so each name needs asking only once.
    ValueCache values_;
    /// Where the result goes: the caller's text, long_line_ or scratch_.
    SubstitutedText* out_ = nullptr;
    /// A long line's result, mapped only while there is one.
    std::optional<SubstitutedText> long_line_;
    /// The result for a caller that wants it in a ByteBuffer.
    SubstitutedText scratch_;
    /// A dollar sign of the bracket pass's result, and the name characters after it so far, that
    /// the text still to come may go on: the next piece, or a value the bracket pass inserts.
    bool pending_ = false;
    std::string pending_name_;
    /// The first basic reference without a value. Bracket references come first in a line, so
    /// its failure waits for the end of the line, when the bracket pass is known to succeed.
    std::optional<Failure> basic_failure_;
};

}  // namespace vardel::fillwick
