#include "fillwick/substitution.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vardel::fillwick {
namespace {

constexpr std::string_view BRACKET_SUB_PATTERN = R"(\$\{([A-Z0-9_]+)\})";
constexpr std::string_view BASIC_SUB_PATTERN = R"(\$([A-Z0-9_]+))";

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

/// The bytes of the patterns' name class [A-Z0-9_].
constexpr std::array<bool, 256> NAME_CHARACTERS = [] {
    std::array<bool, 256> table{};
    for (unsigned char c = 'A'; c <= 'Z'; ++c)
        table[c] = true;
    for (unsigned char c = '0'; c <= '9'; ++c)
        table[c] = true;
    table['_'] = true;
    return table;
}();

std::string_view between(const char* begin, const char* end) noexcept {
    return {begin, static_cast<std::size_t>(end - begin)};
}

/// The first dollar sign from `from` on, or nullptr.
const char* next_dollar(const char* from, const char* end) noexcept {
#ifdef __SSE2__
    // References are often close together: the next 32 bytes first, without a call and with
    // one branch.
    if (end - from >= 32) {
        const __m128i dollar = _mm_set1_epi8('$');
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
        const auto dollars = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, dollar))) |
                             static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, dollar)))
                                 << 16;
        if (dollars != 0) return from + std::countr_zero(dollars);
        from += 32;
    }
#endif
    return static_cast<const char*>(std::memchr(from, '$', static_cast<std::size_t>(end - from)));
}

#ifdef __SSE2__
/// The bytes of the sixteen at `from` that are no name characters, one bit each. A byte c is in
/// A-Z when c - 'A', as an unsigned byte, is below 26; SSE2 compares signed bytes, so both sides
/// are shifted by 0x80. Likewise for 0-9.
unsigned non_name_bytes(const char* from) noexcept {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i upper =
        _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x80 - 'A'))),
                       _mm_set1_epi8(static_cast<char>(-0x80 + 26)));
    const __m128i digit =
        _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x80 - '0'))),
                       _mm_set1_epi8(static_cast<char>(-0x80 + 10)));
    const __m128i name =
        _mm_or_si128(_mm_or_si128(upper, digit), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('_')));
    return ~static_cast<unsigned>(_mm_movemask_epi8(name)) & 0xFFFFu;
}
#endif

/// Where the run of name characters that begins at `from` ends, at `end` at the latest.
const char* name_end(const char* from, const char* end) noexcept {
#ifdef __SSE2__
    // Names run from a few bytes to a few tens: 32 bytes at a time, so that nearly every name
    // ends within the first step, and whether it does is one well-predicted branch.
    while (end - from >= 32) {
        const unsigned others = non_name_bytes(from) | non_name_bytes(from + 16) << 16;
        if (others != 0) return from + std::countr_zero(others);
        from += 32;
    }
    if (end - from >= 16) {
        if (const unsigned others = non_name_bytes(from); others != 0)
            return from + std::countr_zero(others);
        from += 16;
    }
#endif
    while (from != end && NAME_CHARACTERS[static_cast<unsigned char>(*from)])
        ++from;
    return from;
}

/// Where the run of name characters that begins at `from` ends, when it is shorter than 32
/// bytes, else nullptr. The 32 bytes from `from` on must be readable.
const char* short_name_end(const char* from) noexcept {
#ifdef __SSE2__
    const unsigned others = non_name_bytes(from) | non_name_bytes(from + 16) << 16;
    return others == 0 ? nullptr : from + std::countr_zero(others);
#else
    const char* const stop = name_end(from, from + 32);
    return stop == from + 32 ? nullptr : stop;
#endif
}

/// The end of the bracket reference that begins at `dollar`, or nullptr when none does.
const char* bracket_reference_end(const char* dollar, const char* end) noexcept {
    if (end - dollar < 4 || dollar[0] != '$' || dollar[1] != '{') return nullptr;
    const char* const stop = name_end(dollar + 2, end);
    if (stop == dollar + 2 || stop == end || *stop != '}') return nullptr;
    return stop + 1;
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

std::string substitute_by_patterns(std::string_view line, const VariableSources& sources) {
    static const RE2 bracket_sub_re(BRACKET_SUB_PATTERN);
    static const RE2 basic_sub_re(BASIC_SUB_PATTERN);
    const auto pass = [&sources](const RE2& pattern, std::string_view text) {
        std::string result;
        re2::StringPiece match[2];
        std::size_t pos = 0;
        while (pattern.Match(text, pos, text.size(), RE2::UNANCHORED, match, 2)) {
            const auto at = static_cast<std::size_t>(match[0].data() - text.data());
            result.append(text.substr(pos, at - pos));
            result.append(trim_value(sources.lookup(match[1])));
            pos = at + match[0].size();
        }
        result.append(text.substr(pos));
        return result;
    };
    return pass(basic_sub_re, pass(bracket_sub_re, line));
}

void SubstitutedText::grow(std::size_t n) {
    if (mode_ != Mode::hold && size_ + n + SLACK > bound_) {
        if (mode_ == Mode::discard) {
            overflowed_ = true;
            size_ = discard_from_;
        } else {
            sink_->write(view());
            size_ = 0;
        }
        if (n + SLACK <= pages_.capacity() - size_) return;
    }
    const std::size_t doubled = 2 * pages_.capacity();
    pages_.reserve(
        std::max(size_ + n + SLACK, mode_ == Mode::hold ? doubled : std::min(doubled, bound_)));
}

void Substitution::substitute(std::string_view text, SubstitutedText& out) {
    begin(out);
    scan(text);
    end_line();
}

void Substitution::substitute_bounded(std::string_view text, SubstitutedText& out, TextSink& sink,
                                      std::size_t held) {
    const std::size_t before = out.size();
    out.discard_beyond(before, held);
    try {
        substitute(text, out);
    } catch (const Failure&) {
        out.truncate(before);
        out.hold();
        throw;
    }
    // Every name of the text has a value now: the second pass cannot fail.
    if (out.overflowed()) {
        out.truncate(before);
        out.spill_to(sink, held);
        substitute(text, out);
    }
    out.hold();
}

void Substitution::begin(SubstitutedText& out) {
    out_ = &out;
    pending_ = false;
    pending_name_.clear();
    basic_failure_.reset();
}

// The bracket pass's result is never built: the scan hands its parts, text of the line and
// inserted values, to the basic pass as it goes. A dollar sign of the line is either the start
// of a bracket reference, or one that the basic pass sees. A basic reference ends at the first
// byte that is no name character; where that is the end of the text so far, or a bracket
// reference whose value may go on with the name, the name stays pending.
void Substitution::scan(std::string_view text) {
    const char* const end = text.data() + text.size();
    const char* rest = text.data();  // the text not yet done
    for (;;) {
        const char* dollar = nullptr;
        if (pending_) {
            dollar = next_dollar(rest, end);
            plain_after_pending(between(rest, dollar != nullptr ? dollar : end), end);
        } else {
            dollar = next_dollar(rest, end);
            out_->append(between(rest, dollar != nullptr ? dollar : end), end);
            if (dollar == nullptr) return;
            if (const char* reference_end = known_reference(dollar, end)) {
                rest = reference_end;
                continue;
            }
        }
        if (dollar == nullptr) return;
        if (const char* reference_end = bracket_reference_end(dollar, end)) {
            inserted(sub(between(dollar + 2, reference_end - 1), end));
            rest = reference_end;
            continue;
        }
        if (pending_) end_pending();
        const char* const name = dollar + 1;
        const char* const stop = name_end(name, end);
        if (stop == end || bracket_reference_end(stop, end) != nullptr) {
            begin_pending(between(name, stop));
        } else if (stop != name) {
            insert_value(sub_basic(between(name, stop), end));
        } else {
            // A dollar sign that begins no reference stays.
            out_->append("$");
        }
        rest = stop;
    }
}

// Nearly every reference of a template is the same few names again, with nothing pending before
// it: those take this path, with as few branches as the two patterns allow; the rest, and a
// reference near the end of the text, go the general way.
const char* Substitution::known_reference(const char* dollar, const char* end) {
    // The name and the 32 bytes after its start may be read without a bound.
    static_assert(ValueCache::PADDING >= 2 + 32 && ValueCache::SHORT_NAME >= 31);
    if (end - dollar < std::ptrdiff_t{ValueCache::PADDING} || basic_failure_) return nullptr;
    // Both kinds are common and come in no order: they differ in arithmetic, not branches.
    const auto braced = static_cast<std::size_t>(dollar[1] == '{');
    const char* const name = dollar + 1 + braced;
    const char* const stop = short_name_end(name);
    if (stop == nullptr || stop == name) return nullptr;
    // A bracket reference ends at its brace. After a basic name, a dollar sign may begin a
    // bracket reference whose value goes on with the name.
    const auto unclosed = (braced & static_cast<std::size_t>(*stop != '}')) |
                          (~braced & static_cast<std::size_t>(*stop == '$'));
    if (unclosed != 0) return nullptr;
    const InsertedValue* const value =
        values_.find_short(name, static_cast<std::size_t>(stop - name));
    if (value == nullptr || (braced & static_cast<std::size_t>(value->has_dollar)) != 0)
        return nullptr;
    insert_value(value->text);
    return stop + braced;
}

void Substitution::plain_after_pending(std::string_view text, const char* readable_end) {
    const char* const stop = name_end(text.data(), text.data() + text.size());
    const auto taken = static_cast<std::size_t>(stop - text.data());
    pending_name_.append(text.substr(0, taken));
    if (taken == text.size()) return;
    end_pending();
    out_->append(text.substr(taken), readable_end);
}

void Substitution::inserted_searched(std::string_view text) {
    const char* const end = text.data() + text.size();
    const char* const readable_end = end + ValueCache::PADDING;
    if (pending_) {
        const char* const stop = name_end(text.data(), text.data() + text.size());
        const auto taken = static_cast<std::size_t>(stop - text.data());
        pending_name_.append(text.substr(0, taken));
        if (taken == text.size()) return;
        end_pending();
        text.remove_prefix(taken);
    }
    while (!text.empty()) {
        const char* const dollar = next_dollar(text.data(), end);
        if (dollar == nullptr) break;
        out_->append(between(text.data(), dollar), readable_end);
        const char* const name = dollar + 1;
        const char* const stop = name_end(name, end);
        if (stop == end) {
            begin_pending(between(name, stop));
            return;
        }
        if (stop == name) {
            out_->append("$");
        } else {
            insert_value(sub_basic(between(name, stop), readable_end));
        }
        text = between(stop, end);
    }
    out_->append(text, readable_end);
}

void Substitution::begin_pending(std::string_view name) {
    pending_ = true;
    pending_name_.assign(name);
}

void Substitution::end_pending() {
    pending_ = false;
    if (pending_name_.empty())
        out_->append("$");
    else
        insert_value(sub_basic(pending_name_, pending_name_.data() + pending_name_.size()));
}

void Substitution::end_line() {
    if (pending_) end_pending();
    if (basic_failure_) {
        const Failure failure = *basic_failure_;
        basic_failure_.reset();
        throw failure;
    }
}

const InsertedValue& Substitution::sub_first(std::string_view var_name) {
    return values_.insert(var_name, trim_value(sources_.lookup(var_name)));
}

std::string_view Substitution::sub_basic_first(std::string_view var_name) {
    try {
        return sub_first(var_name).text;
    } catch (const Failure& failure) {
        basic_failure_ = failure;
        return ValueCache::NOTHING;
    }
}

}  // namespace vardel::fillwick
