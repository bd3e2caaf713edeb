// A value that the document kept as text, printed from that text by the writer's own printer.
// The reader checked the text when it read the document, so printing it takes no second parse:
// the text is walked token by token and re-indented, and only what prints otherwise than it
// stands (a string with an escape or a byte from 0x7f on, a number that is not a plain integer)
// is read as the reader reads it and printed from its value, as a walk of the built value would.

#include <rapidjson/stream.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/failure.hpp"
#include "core/json/detail/sax_reader.hpp"
#include "core/json/value_text.hpp"

namespace vardel::json::detail {
namespace {

/// Gives the printer the one string the reader reads, decoded: a key's or a value's.
class StringEvent : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, StringEvent> {
public:
    StringEvent(ValuePrinter& printer, bool key) : printer_(printer), key_(key) {}

    bool String(const char* text, rapidjson::SizeType length, bool) {
        if (key_)
            printer_.key(std::string_view(text, length));
        else
            printer_.string(std::string_view(text, length));
        return true;
    }
    /// Anything else in its place is not the text the reader checked.
    bool Default() { return false; }

private:
    ValuePrinter& printer_;
    bool key_;
};

bool is_space(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

/// Walks a kept text that the reader checked and gives its tokens to the printer. The text is
/// followed by at least PADDING bytes that may be read (the reader's padding, or the rest of the
/// file and then the padding), so the white space between tokens is skipped sixteen bytes at a
/// time. Every step still checks what it stands on, so a file changed since it was read is
/// refused rather than printed as something else.
class KeptTextWalk {
public:
    KeptTextWalk(std::string_view text, ValuePrinter& printer, std::string_view file)
        : text_(text.data()), end_(text.size()), printer_(printer), file_(file) {}

    void print() {
        State state = State::value;
        for (;;) {
            switch (state) {
                case State::value:
                    state = value();
                    break;
                case State::key:
                    skip_space();
                    if (at() != '"') changed();
                    string(true);
                    skip_space();
                    if (at() != ':') changed();
                    ++pos_;
                    state = State::value;
                    break;
                case State::after_value:
                    if (objects_.empty()) {
                        if (pos_ != end_) changed();
                        return;
                    }
                    skip_space();
                    if (at() == ',') {
                        ++pos_;
                        state = objects_.back() ? State::key : State::value;
                    } else if (at() == (objects_.back() ? '}' : ']')) {
                        printer_.close(at());
                        ++pos_;
                        objects_.pop_back();
                    } else {
                        changed();
                    }
                    break;
            }
        }
    }

private:
    enum class State { value, key, after_value };

    [[noreturn]] void changed() const {
        throw Failure(std::string(file_) + ": changed while it was read");
    }

    /// The byte the walk stands on; a zero past the end.
    char at() const { return pos_ < end_ ? text_[pos_] : '\0'; }

    void skip_space() {
#if defined(__SSE2__)
        // Runs of indentation are the bulk of a pretty-printed file's white space.
        while (pos_ < end_) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_ + pos_));
            const __m128i space =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                          _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))),
                             _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                          _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))));
            const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(space)) & 0xffffu;
            if (other != 0) {
                pos_ += static_cast<std::size_t>(__builtin_ctz(other));
                break;
            }
            pos_ += 16;
        }
#endif
        while (pos_ < end_ && is_space(text_[pos_]))
            ++pos_;
    }

    /// Prints the value the walk stands before; an empty container closes at once.
    State value() {
        skip_space();
        const char c = at();
        if (c == '{' || c == '[') {
            printer_.open(c);
            ++pos_;
            skip_space();
            const char close = c == '{' ? '}' : ']';
            if (at() == close) {
                printer_.close(close);
                ++pos_;
                return State::after_value;
            }
            objects_.push_back(c == '{');
            return c == '{' ? State::key : State::value;
        }
        if (c == '"')
            string(false);
        else
            scalar();
        return State::after_value;
    }

    /// A string or key at its opening quote: as it stands when it holds nothing to escape,
    /// else decoded by the reader and escaped again by the printer.
    void string(bool key) {
        const std::string_view rest(text_, end_);
        const std::size_t content = pos_ + 1;
        const std::size_t run = plain_run_end(rest, content);
        if (run < end_ && text_[run] == '"') {
            const std::string_view plain(text_ + content, run - content);
            if (key)
                printer_.plain_key(plain);
            else
                printer_.plain_string(plain);
            pos_ = run + 1;
            return;
        }
        rapidjson::StringStream stream(text_ + pos_);
        StringEvent event(printer_, key);
        rapidjson::Reader reader;
        if (!reader.Parse<PARSE_FLAGS | rapidjson::kParseStopWhenDoneFlag>(stream, event))
            changed();
        pos_ += stream.Tell();
        if (pos_ > end_) changed();
    }

    /// A literal or a number: the bytes up to the next delimiter.
    void scalar() {
        const std::size_t start = pos_;
        while (pos_ < end_) {
            const char c = text_[pos_];
            if (is_space(c) || c == ',' || c == ']' || c == '}' || c == ':') break;
            ++pos_;
        }
        const std::string_view token(text_ + start, pos_ - start);
        if (token == "true" || token == "false" || token == "null") return printer_.literal(token);
        if ((token.empty() || number_length(token) != token.size()) && token != "NaN" &&
            token != "Infinity" && token != "-Infinity")
            changed();
        const std::optional<Value> number = number_value(token, true);
        if (!number) changed();
        print_value(printer_, *number);
    }

    const char* text_;
    std::size_t end_;
    std::size_t pos_ = 0;
    ValuePrinter& printer_;
    std::string_view file_;
    std::vector<bool> objects_;  ///< For each open container: whether it is an object.
};

}  // namespace

void print_kept_value(ValuePrinter& printer, const KeptText& kept) {
    // The text is read a second time here, after the rest of the document was checked and
    // changed; it reads as before unless the file was rewritten in the meantime. A document's
    // text is followed by the reader's padding; a copy of the value, which owns its text, is
    // padded here.
    std::string padded;
    std::string_view text = kept.text.view();
    if (kept.text.owned()) {
        padded.reserve(text.size() + PADDING);
        padded.append(text).append(PADDING, '\0');
        text = std::string_view(padded.data(), text.size());
    }
    KeptTextWalk(text, printer, kept.file.view()).print();
}

}  // namespace vardel::json::detail
