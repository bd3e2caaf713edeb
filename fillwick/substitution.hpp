// The per-line substitution of fillwick: ${NAME} references first, then $NAME references.
#pragma once

#include <re2/re2.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fillwick/byte_buffer.hpp"
#include "fillwick/value_cache.hpp"
#include "fillwick/variable_sources.hpp"

namespace vardel::fillwick {

/// Removes from both ends every Unicode whitespace character (general category Zs, or
/// bidirectional class WS, B or S: 29 characters, matched in their UTF-8 encoding), then every
/// apostrophe. Whitespace uncovered by the second step stays.
std::string_view trim_value(std::string_view raw) noexcept;

/// A necessary condition for a match of a pattern to begin at some position, taken from the
/// range of strings that RE2 says the pattern can match. It spares the regex engine the
/// positions where no match can begin.
class MatchStart {
public:
    explicit MatchStart(const RE2& pattern);

    /// False when no match of the pattern can begin at the start of `rest`.
    bool possible(std::string_view rest) const noexcept;

private:
    std::string prefix_;
    bool has_next_ = false;
    unsigned char next_min_ = 0;
    unsigned char next_max_ = 0;
};

/// Replaces the variable references of a line: ${NAME} in the bracket pass, then $NAME in the
/// basic pass over its result, each value trimmed and inserted literally.
class Substitution {
public:
    /// Prepares the two patterns; `sources` must outlive this object.
    explicit Substitution(const VariableSources& sources);

    /// Appends to `out` the text `text`, one line, with the bracket pass, then the basic pass
    /// applied. Throws Failure at the first reference whose name has no value; `out` may then
    /// hold part of the result, for the caller to cut off. Neither pattern matches a line feed,
    /// so `text` may also be several whole lines: the result is then the lines' results joined,
    /// but the failure, if any, need not be that of the first failing line.
    void substitute(std::string_view text, ByteBuffer& out);

    /// A line too long to hold twice goes in pieces instead: begin_long_line(), then
    /// add_long_line_piece() until the end of the line, then finish_long_line(). Together they
    /// give what substitute() gives for the whole line, but hold only the bracket pass's result.
    void begin_long_line();

    /// Runs the bracket pass over `piece`, the next part of the long line, up to where a
    /// reference might go on in the next piece: up to its last dollar sign, or to its end when
    /// `last`. Returns how many bytes it took; the rest must come again at the start of the next
    /// piece. Throws Failure as substitute() does.
    std::size_t add_long_line_piece(std::string_view piece, bool last);

    /// Runs the basic pass over the long line and hands its result to `write`, in parts. Looks
    /// every name up before the first call to `write`, so a failure writes nothing.
    void finish_long_line(const std::function<void(std::string_view)>& write);

private:
    struct Pass {
        explicit Pass(std::string_view pattern) : re(pattern), start(re) {}
        const RE2 re;
        const MatchStart start;
    };

    void bracket_pass(std::string_view text);
    template <typename Write>
    void basic_pass(std::string_view text, Write&& write);
    bool match_at(const Pass& pass, std::string_view text, std::size_t at, re2::StringPiece* match,
                  std::size_t& line_end) const;
    const InsertedValue& sub(std::string_view var_name);

    const VariableSources& sources_;
    const Pass bracket_sub_re_;
    const Pass basic_sub_re_;
    /// The bracket pass's result.
    ByteBuffer bracketed_;
    /// The sources never change, so each name needs asking only once.
    ValueCache values_;
    /// Where the bracket pass's result holds a dollar sign: all the basic pass need look at.
    std::vector<std::size_t> dollars_;
    bool dollars_listed_ = false;
};

}  // namespace vardel::fillwick
