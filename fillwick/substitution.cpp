#include "fillwick/substitution.hpp"

#include <algorithm>
#include <cstring>

namespace vardel::fillwick {
namespace {

constexpr std::string_view BRACKET_SUB_PATTERN = R"(\$\{([A-Z0-9_]+)\})";
constexpr std::string_view BASIC_SUB_PATTERN = R"(\$([A-Z0-9_]+))";
constexpr std::size_t MATCH_WINDOW = 4096;
/// Longest text for which the bracket pass lists the dollar signs of its result.
constexpr std::size_t LISTED_TEXT_MAX = std::size_t{1} << 20;

/// The 19 whitespace characters outside ASCII, UTF-8 encoded: U+0085, U+00A0, U+1680,
/// U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
constexpr std::string_view MULTIBYTE_WHITESPACE[] = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

/// U+0009 to U+000D, U+001C to U+001F and U+0020.
bool is_ascii_whitespace(unsigned char c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
}

/// The length in bytes of the whitespace character that `text` begins with, or 0.
std::size_t leading_whitespace(std::string_view text) noexcept {
    if (text.empty()) return 0;
    const auto first = static_cast<unsigned char>(text.front());
    if (first < 0x80) return is_ascii_whitespace(first) ? 1 : 0;
    for (const std::string_view space : MULTIBYTE_WHITESPACE)
        if (text.starts_with(space)) return space.size();
    return 0;
}

/// The length in bytes of the whitespace character that `text` ends with, or 0.
std::size_t trailing_whitespace(std::string_view text) noexcept {
    if (text.empty()) return 0;
    const auto last = static_cast<unsigned char>(text.back());
    if (last < 0x80) return is_ascii_whitespace(last) ? 1 : 0;
    for (const std::string_view space : MULTIBYTE_WHITESPACE)
        if (text.ends_with(space)) return space.size();
    return 0;
}

}  // namespace

std::string_view trim_value(std::string_view raw) noexcept {
    while (const std::size_t n = leading_whitespace(raw))
        raw.remove_prefix(n);
    while (const std::size_t n = trailing_whitespace(raw))
        raw.remove_suffix(n);
    while (raw.starts_with('\''))
        raw.remove_prefix(1);
    while (raw.ends_with('\''))
        raw.remove_suffix(1);
    return raw;
}

MatchStart::MatchStart(const RE2& pattern) {
    std::string min;
    std::string max;
    if (!pattern.PossibleMatchRange(&min, &max, 8)) return;
    // Every string between min and max begins with their common prefix, and when min is
    // longer than that prefix, the byte after it lies between theirs.
    const auto [min_end, max_end] = std::mismatch(min.begin(), min.end(), max.begin(), max.end());
    prefix_.assign(min.begin(), min_end);
    if (min_end != min.end() && max_end != max.end()) {
        has_next_ = true;
        next_min_ = static_cast<unsigned char>(*min_end);
        next_max_ = static_cast<unsigned char>(*max_end);
    }
}

bool MatchStart::possible(std::string_view rest) const noexcept {
    // Byte by byte: the prefix is a byte or two, too short to be worth a call to memcmp.
    if (rest.size() < prefix_.size()) return false;
    for (std::size_t i = 0; i < prefix_.size(); ++i)
        if (rest[i] != prefix_[i]) return false;
    if (!has_next_) return true;
    if (rest.size() == prefix_.size()) return false;
    const auto next = static_cast<unsigned char>(rest[prefix_.size()]);
    return next >= next_min_ && next <= next_max_;
}

Substitution::Substitution(const VariableSources& sources)
    : sources_(sources), bracket_sub_re_(BRACKET_SUB_PATTERN), basic_sub_re_(BASIC_SUB_PATTERN) {}

void Substitution::substitute(std::string_view text, ByteBuffer& out) {
    bracketed_.clear();
    dollars_.clear();
    dollars_listed_ = text.size() <= LISTED_TEXT_MAX;
    bracket_pass(text);
    basic_pass(bracketed_.view(), [&out](std::string_view part) { out.append(part); });
}

void Substitution::begin_long_line() {
    bracketed_.clear();
    dollars_.clear();
    dollars_listed_ = false;
}

std::size_t Substitution::add_long_line_piece(std::string_view piece, bool last) {
    // A reference holds no dollar sign but its first character: one that begins before the
    // last dollar sign of the piece ends before it, or is no reference.
    std::size_t taken = piece.size();
    if (!last) {
        const void* dollar = memrchr(piece.data(), '$', piece.size());
        if (dollar != nullptr)
            taken = static_cast<std::size_t>(static_cast<const char*>(dollar) - piece.data());
    }
    bracket_pass(piece.substr(0, taken));
    return taken;
}

void Substitution::finish_long_line(const std::function<void(std::string_view)>& write) {
    basic_pass(bracketed_.view(), [](std::string_view) {});
    basic_pass(bracketed_.view(), write);
}

// Every match of either pattern begins with a dollar sign, so an anchored match tried at each
// dollar sign in turn finds exactly the leftmost, non-overlapping matches of a search over the
// whole text, and text without a dollar sign never reaches the regex engine. On the way the
// bracket pass lists where its result holds dollar signs, those it kept and those it inserted,
// unless the text is so long that the list could outgrow it; the basic pass then scans.
void Substitution::bracket_pass(std::string_view text) {
    re2::StringPiece match[2];
    std::size_t copied = 0;
    std::size_t pos = 0;
    std::size_t line_end = 0;
    while (pos < text.size()) {
        const void* dollar = std::memchr(text.data() + pos, '$', text.size() - pos);
        if (dollar == nullptr) break;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(dollar) - text.data());
        if (!match_at(bracket_sub_re_, text, at, match, line_end)) {
            if (dollars_listed_) dollars_.push_back(bracketed_.size() + at - copied);
            pos = at + 1;
            continue;
        }
        bracketed_.append(text.substr(copied, at - copied));
        const InsertedValue& value = sub(match[1]);
        if (value.has_dollar && dollars_listed_) {
            for (std::size_t i = 0; i < value.text.size(); ++i)
                if (value.text[i] == '$') dollars_.push_back(bracketed_.size() + i);
        }
        bracketed_.append(value.text);
        pos = copied = at + match[0].size();
    }
    bracketed_.append(text.substr(copied));
}

template <typename Write>
void Substitution::basic_pass(std::string_view text, Write&& write) {
    re2::StringPiece match[2];
    std::size_t copied = 0;
    std::size_t line_end = 0;
    std::size_t next = 0;  // into dollars_ when listed, else into text
    for (;;) {
        std::size_t at = 0;
        if (dollars_listed_) {
            if (next == dollars_.size()) break;
            at = dollars_[next++];
        } else {
            if (next >= text.size()) break;
            const void* dollar = std::memchr(text.data() + next, '$', text.size() - next);
            if (dollar == nullptr) break;
            at = static_cast<std::size_t>(static_cast<const char*>(dollar) - text.data());
            next = at + 1;
        }
        if (!match_at(basic_sub_re_, text, at, match, line_end)) continue;
        write(text.substr(copied, at - copied));
        write(sub(match[1]).text);
        copied = at + match[0].size();
        if (!dollars_listed_) next = copied;
    }
    write(text.substr(copied));
}

// RE2 takes its fastest path, the one-pass matcher alone, only for texts of up to 4 KiB, so the
// engine first sees a window of that size. No match holds a line feed, and a match ends where
// the next byte cannot continue it, so a match that ends inside the window is the match on the
// whole line; otherwise, when the window is shorter than the line, the rest of the line decides.
// `line_end` caches the end of the line last looked up, as `at` only grows within a pass.
bool Substitution::match_at(const Pass& pass, std::string_view text, std::size_t at,
                            re2::StringPiece* match, std::size_t& line_end) const {
    if (!pass.start.possible(text.substr(at))) return false;
    const std::size_t window = std::min(text.size() - at, MATCH_WINDOW);
    const bool matched =
        pass.re.Match({text.data() + at, window}, 0, window, RE2::ANCHOR_START, match, 2);
    if (window == text.size() - at || (matched && match[0].size() < window)) return matched;
    if (line_end <= at) line_end = std::min(text.find('\n', at), text.size());
    return pass.re.Match({text.data() + at, line_end - at}, 0, line_end - at, RE2::ANCHOR_START,
                         match, 2);
}

const InsertedValue& Substitution::sub(std::string_view var_name) {
    if (const InsertedValue* known = values_.find(var_name)) return *known;
    return values_.insert(var_name, trim_value(sources_.lookup(var_name)));
}

}  // namespace vardel::fillwick
