// The reader scans strings and whitespace sixteen bytes at a time where the processor allows.
#if defined(__SSE2__)
#define RAPIDJSON_SSE2
#elif defined(__ARM_NEON)
#define RAPIDJSON_NEON
#endif

#include <fcntl.h>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/failure.hpp"
#include "core/file_text.hpp"
#include "core/json/json.hpp"
#include "core/json/text_memory.hpp"
#include "core/text/text_position.hpp"
#include "core/text/utf8.hpp"

namespace vardel::json {
namespace {

// UTF-8 is checked before parsing, in one pass that is much faster than the reader's own check
// and that leaves the reader free to copy strings in blocks.
constexpr unsigned PARSE_FLAGS = rapidjson::kParseIterativeFlag |
                                 rapidjson::kParseNumbersAsStringsFlag |
                                 rapidjson::kParseNanAndInfFlag;

/// Zero bytes that follow every text given to the reader: the first ends the text, and the
/// reader's aligned 16-byte loads never reach past the last.
constexpr std::size_t PADDING = 16;

/// True when a JSON number is beyond the largest double rather than closer to zero than the
/// smallest: the decimal exponent of its first significant digit is positive. Only a number that
/// is not zero can be out of the double range.
bool beyond_largest_double(std::string_view number) {
    const std::size_t point = std::min(number.find_first_of(".eE"), number.size());
    const std::size_t first = number.find_first_of("123456789");
    std::int64_t exponent = 0;  // of the first significant digit, and then of the whole number
    if (first < point)
        exponent = static_cast<std::int64_t>(point - first) - 1;
    else
        exponent = -static_cast<std::int64_t>(first - point);
    if (const std::size_t e = number.find_first_of("eE"); e != std::string_view::npos) {
        std::string_view digits = number.substr(e + 1);
        const bool negative = digits.starts_with('-');
        if (digits.starts_with('-') || digits.starts_with('+')) digits.remove_prefix(1);
        // Far beyond any double, and far within the 64 bits, however many digits follow.
        constexpr std::int64_t CAP = std::int64_t{1} << 40;
        std::int64_t written = 0;
        for (const char c : digits)
            written = std::min(written * 10 + (c - '0'), CAP);
        exponent += negative ? -written : written;
    }
    return exponent > 0;
}

/// The double nearest to a JSON number with a fraction or an exponent, whatever the locale; a
/// number beyond the double range becomes an infinity, one too close to zero a zero.
double float_value(std::string_view number) {
    double value = 0;
    const std::from_chars_result read =
        std::from_chars(number.data(), number.data() + number.size(), value);
    if (read.ec != std::errc::result_out_of_range) return value;
    const bool negative = number.starts_with('-');
    if (beyond_largest_double(number))
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    return negative ? -0.0 : 0.0;
}

/// Builds the document from the reader's events. Containers under construction wait on a
/// stack, so the depth of the input never becomes depth of the C++ stack.
class DocumentBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DocumentBuilder> {
public:
    /// `stream` is the reader's input; `stand_ins` maps the offset of a stand-in number in it
    /// to the number text the stand-in replaces (see with_stand_ins).
    DocumentBuilder(const rapidjson::StringStream& stream,
                    const std::unordered_map<std::size_t, std::string>& stand_ins)
        : stream_(stream), stand_ins_(stand_ins) {}

    bool Null() { return add(Value()); }
    bool Bool(bool b) { return add(Value(b)); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        // The reader advances a copy of a string stream while it reads a value, so `stream_`
        // still stands at the start of the number.
        static_assert(rapidjson::StreamTraits<rapidjson::StringStream>::copyOptimization);
        if (!stand_ins_.empty()) {
            if (auto real = stand_ins_.find(stream_.Tell()); real != stand_ins_.end())
                return add(number(real->second));
        }
        return add(number(std::string_view(text, length)));
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        return add(Value(std::string(text, length)));
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        stack_.back().key = json::Key(std::string(text, length));
        return true;
    }
    bool StartObject() { return open(Object()); }
    bool StartArray() { return open(Array()); }
    // Small containers give back the spare capacity of their growth, which would otherwise be
    // scattered over the heap; large ones keep it, as their copy would take fresh pages.
    bool EndObject(rapidjson::SizeType count) {
        if (count < SHRINK_LIMIT) stack_.back().value.as_object().shrink_to_fit();
        return close();
    }
    bool EndArray(rapidjson::SizeType count) {
        if (count < SHRINK_LIMIT) stack_.back().value.as_array().shrink_to_fit();
        return close();
    }

    Value take_root() { return std::move(root_); }
    /// Why the builder stopped the reader, when it did.
    const std::string& refusal() const { return refusal_; }

private:
    static constexpr rapidjson::SizeType SHRINK_LIMIT = 1024;

    struct Frame {
        Value value;
        json::Key key;
    };

    Value number(std::string_view text) {
        // The reader's NaN/Infinity extension also lets Inf and -NaN through: only the three
        // words that JSON writers actually produce are taken.
        if (text == "NaN") return Value(std::numeric_limits<double>::quiet_NaN());
        if (text == "Infinity") return Value(std::numeric_limits<double>::infinity());
        if (text == "-Infinity") return Value(-std::numeric_limits<double>::infinity());
        if (text.find_first_of("NI") != std::string_view::npos) {
            refusal_ = "invalid value " + std::string(text);
            return Value();
        }
        if (text.find_first_of(".eE") != std::string_view::npos) return Value(float_value(text));
        return Value(mpz_class(std::string(text), 10));
    }

    bool open(Value container) {
        if (stack_.size() >= MAX_DEPTH) {
            refusal_ = "nesting deeper than " + std::to_string(MAX_DEPTH) + " levels";
            return false;
        }
        stack_.push_back(Frame{std::move(container), {}});
        return true;
    }

    bool close() {
        Value done = std::move(stack_.back().value);
        stack_.pop_back();
        return add(std::move(done));
    }

    bool add(Value value) {
        if (!refusal_.empty()) return false;
        if (stack_.empty()) {
            root_ = std::move(value);
            return true;
        }
        Frame& top = stack_.back();
        if (top.value.is_array())
            top.value.as_array().push_back(std::move(value));
        else
            top.value.as_object().set(std::move(top.key), std::move(value));
        return true;
    }

    const rapidjson::StringStream& stream_;
    const std::unordered_map<std::size_t, std::string>& stand_ins_;
    std::vector<Frame> stack_;
    Value root_;
    std::string refusal_;
};

/// True for a number the reader refuses as too big for a double (more than about 300 digits,
/// or a large positive exponent), which must still become an exact integer or an infinity.
bool beyond_reader_range(std::string_view number) {
    if (number.size() > 250) return true;
    const std::size_t e = number.find_first_of("eE");
    if (e == std::string_view::npos) return false;
    std::string_view exponent = number.substr(e + 1);
    if (exponent.starts_with('-')) return false;
    if (exponent.starts_with('+')) exponent.remove_prefix(1);
    exponent.remove_prefix(std::min(exponent.find_first_not_of('0'), exponent.size()));
    return exponent.size() > 3 || (exponent.size() == 3 && exponent >= "250");
}

/// The length of the RFC 8259 number at the start of `text`, or 0 when none starts there.
/// Only a run of number characters that is one well-formed number may be hidden behind a
/// stand-in; any other run is left for the reader to refuse.
std::size_t number_length(std::string_view text) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - start;
    };
    if (i < text.size() && text[i] == '-') ++i;
    if (i < text.size() && text[i] == '0')
        ++i;
    else if (digits() == 0)
        return 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (digits() == 0) return 0;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return 0;
    }
    return i;
}

/// A copy of `text` in which each number beyond the reader's range, outside strings, is
/// replaced by the stand-in "0" padded with spaces to the same length, so that offsets stay
/// the same. Fills `stand_ins` with the offset of each stand-in and the original text.
std::string with_stand_ins(std::string_view text,
                           std::unordered_map<std::size_t, std::string>& stand_ins) {
    std::string copy(text);
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
            ++i;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const std::size_t end = text.find_first_not_of("0123456789+-.eE", i);
            const std::size_t length = (end == std::string_view::npos ? text.size() : end) - i;
            const std::string_view run = text.substr(i, length);
            if (number_length(run) == length && beyond_reader_range(run)) {
                stand_ins.emplace(i, std::string(run));
                copy.replace(i, length, length, ' ');
                copy[i] = '0';
            }
            i += length;
        } else {
            ++i;
        }
    }
    return copy;
}

/// A failure at a byte offset of `text`: "origin:line:column: what", columns counted in bytes
/// as the reader's offsets are.
[[noreturn]] void fail_at(std::string_view origin, std::string_view text, std::size_t offset,
                          std::string_view what) {
    std::string message(origin);
    message += ':';
    message += line_column(position_at(text, offset, Counting::bytes));
    message += ": ";
    message += what;
    throw Failure(message);
}

/// Parses `size` bytes at `text`, which PADDING zero bytes follow.
Value parse_padded(const char* text, std::size_t size, std::string_view origin) {
    const std::string_view view(text, size);
    if (view.starts_with("\xEF\xBB\xBF"))
        throw Failure(std::string(origin) + ": begins with a byte-order mark");
    // The zero after the text ends it for the reader; JSON text never holds a NUL byte itself.
    if (const std::size_t nul = view.find('\0'); nul != std::string_view::npos)
        fail_at(origin, view, nul, "NUL byte");
    if (const std::size_t bad = invalid_utf8_at(view); bad != size)
        fail_at(origin, view, bad, "invalid UTF-8");

    std::unordered_map<std::size_t, std::string> stand_ins;
    std::string substituted;
    for (;;) {
        rapidjson::StringStream stream(stand_ins.empty() ? text : substituted.data());
        DocumentBuilder builder(stream, stand_ins);
        rapidjson::Reader reader;
        const rapidjson::ParseResult result = reader.Parse<PARSE_FLAGS>(stream, builder);
        if (result) return builder.take_root();
        // Numbers too big for the reader are rare: only then is the text scanned for them.
        if (result.Code() == rapidjson::kParseErrorNumberTooBig && stand_ins.empty()) {
            substituted = with_stand_ins(view, stand_ins);
            substituted.append(PADDING, '\0');
            if (!stand_ins.empty()) continue;
        }
        fail_at(origin, view, result.Offset(),
                builder.refusal().empty() ? rapidjson::GetParseError_En(result.Code())
                                          : builder.refusal());
    }
}

}  // namespace

Value parse_document(std::string_view text, std::string_view origin) {
    std::string padded;
    padded.reserve(text.size() + PADDING);
    padded.append(text).append(PADDING, '\0');
    return parse_padded(padded.data(), text.size(), origin);
}

Value read_document(const std::string& path) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) throw Failure(path + ": cannot open: " + std::strerror(errno));
    struct stat info {};
    if (::fstat(file.get(), &info) == 0 && S_ISDIR(info.st_mode))
        throw Failure(path + ": cannot read: is a directory");
    // Room for one byte more than the file holds, so that the read which finds its end needs
    // no growth; the zero bytes of the mapping are the padding.
    detail::TextMemory text;
    text.make_ready(static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)) + 1 + PADDING);
    std::size_t size = 0;
    for (;;) {
        if (size + PADDING == text.limit()) text.make_ready(2 * text.limit());
        const ssize_t n = ::read(file.get(), text.data() + size, text.limit() - PADDING - size);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Failure(path + ": cannot read: " + std::strerror(errno));
        }
        size += static_cast<std::size_t>(n);
    }
    // The text is unmapped when this returns, before the document is formatted.
    return parse_padded(text.data(), size, path);
}

}  // namespace vardel::json
