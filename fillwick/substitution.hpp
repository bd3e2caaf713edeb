// The per-line substitution of fillwick: ${NAME} references first, then $NAME references.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/failure.hpp"
#include "core/memory/page_buffer.hpp"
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

/// Where substituted text goes once it passes the size it may be held at (see SubstitutedText).
class TextSink {
public:
    virtual void write(std::string_view text) = 0;

protected:
    TextSink() = default;
    TextSink(const TextSink&) = default;
    TextSink& operator=(const TextSink&) = default;
    ~TextSink() = default;
};

/// Substituted text: bytes with a size, in pages of their own (see PageBuffer), with always at
/// least SLACK bytes of room past the end. A short part then goes in with one copy of fixed
/// size, whose cost does not depend on the part's length, rather than with a memcpy that
/// branches on it.
///
/// It grows as text comes, unless bounded: discard_beyond() drops the text from a given size on
/// once the whole would pass the bound, and remembers that it did; spill_to() writes the text
/// held to a sink instead. Either way, the memory held stays near the bound, whatever the
/// length of the text that goes through (a single part longer than the bound excepted).
class SubstitutedText {
public:
    static constexpr std::size_t SLACK = 64;
    /// From this size on the text asks for transparent huge pages.
    static constexpr std::size_t HUGE_PAGES_FROM = std::size_t{8} << 20;

    SubstitutedText() = default;
    explicit SubstitutedText(std::size_t capacity) { pages_.reserve(capacity + SLACK); }

    std::size_t size() const noexcept { return size_; }
    std::string_view view() const noexcept { return {pages_.data(), size_}; }
    void clear() noexcept { size_ = 0; }
    /// Drops the bytes from `size` on; `size` must not exceed size().
    void truncate(std::size_t size) noexcept { size_ = size; }

    /// Grows without bound: the default.
    void hold() noexcept {
        mode_ = Mode::hold;
        sink_ = nullptr;
    }
    /// Past `bound` bytes, drops the text from `from` on; overflowed() then tells.
    void discard_beyond(std::size_t from, std::size_t bound) noexcept {
        mode_ = Mode::discard;
        discard_from_ = from;
        bound_ = bound;
        overflowed_ = false;
    }
    /// Past `bound` bytes, writes the text held to `sink` and goes on empty.
    void spill_to(TextSink& sink, std::size_t bound) noexcept {
        mode_ = Mode::spill;
        sink_ = &sink;
        bound_ = bound;
    }
    bool overflowed() const noexcept { return overflowed_; }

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
    enum class Mode : std::uint8_t { hold, discard, spill };

    /// Where `n` bytes go, with SLACK bytes of room after them. Throws std::bad_alloc, or what
    /// the sink throws.
    char* room(std::size_t n) {
        if (n + SLACK > pages_.capacity() - size_) grow(n);
        return pages_.data() + size_;
    }
    void grow(std::size_t n);

    PageBuffer pages_{HUGE_PAGES_FROM};
    std::size_t size_ = 0;
    Mode mode_ = Mode::hold;
    std::size_t bound_ = 0;
    std::size_t discard_from_ = 0;
    bool overflowed_ = false;
    TextSink* sink_ = nullptr;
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

    /// substitute(), holding no more of the result in `out` than about `held` bytes: a longer
    /// result is made twice, first only to look up every name (a failure then leaves `out` as
    /// it was, and nothing written), then written to `sink` as it is made, after what `out`
    /// held before. `out` holds the rest of the result at the end.
    void substitute_bounded(std::string_view text, SubstitutedText& out, TextSink& sink,
                            std::size_t held);

private:
    void begin(SubstitutedText& out);
    void scan(std::string_view text);
    /// Inserts the value of the reference at `dollar` and returns where the reference ends,
    /// when the reference is one whose value is known and needs no further look; else nullptr,
    /// having done nothing.
    const char* known_reference(const char* dollar, const char* end);
    /// Text of the line without a dollar sign, which may be read on up to `readable_end`, after
    /// a name that may go on in it.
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
    /// Where the result goes: the caller's text or scratch_.
    SubstitutedText* out_ = nullptr;
    /// A dollar sign of the bracket pass's result, and the name characters after it so far, that
    /// the text still to come may go on: the next piece, or a value the bracket pass inserts.
    bool pending_ = false;
    std::string pending_name_;
    /// The first basic reference without a value. Bracket references come first in a line, so
    /// its failure waits for the end of the line, when the bracket pass is known to succeed.
    std::optional<Failure> basic_failure_;
};

}  // namespace vardel::fillwick
