#include <fcntl.h>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/failure.hpp"
#include "core/json.hpp"

namespace vardel::json {
namespace {

constexpr unsigned PARSE_FLAGS =
    rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag |
    rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseNanAndInfFlag;

/// Builds the document from the reader's events. Containers under construction wait on a
/// stack, so the depth of the input never becomes depth of the C++ stack.
class DocumentBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DocumentBuilder> {
public:
    /// `stream` is the reader's input; `stand_ins` maps the end offset of a stand-in number in
    /// it to the number text the stand-in replaces (see with_stand_ins).
    DocumentBuilder(const rapidjson::MemoryStream& stream,
                    const std::unordered_map<std::size_t, std::string>& stand_ins)
        : stream_(stream), stand_ins_(stand_ins) {}

    bool Null() { return add(Value()); }
    bool Bool(bool b) { return add(Value(b)); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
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
    bool EndObject(rapidjson::SizeType) {
        stack_.back().value.as_object().shrink_to_fit();
        return close();
    }
    bool EndArray(rapidjson::SizeType) {
        stack_.back().value.as_array().shrink_to_fit();
        return close();
    }

    Value take_root() { return std::move(root_); }
    /// Why the builder stopped the reader, when it did.
    const std::string& refusal() const { return refusal_; }

private:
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
        const std::string digits(text);
        if (text.find_first_of(".eE") != std::string_view::npos)
            return Value(std::strtod(digits.c_str(), nullptr));
        return Value(mpz_class(digits, 10));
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

    const rapidjson::MemoryStream& stream_;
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

/// A copy of `text` in which each number beyond the reader's range, outside strings, is
/// replaced by the stand-in "0" padded with spaces to the same length, so that offsets stay
/// the same. Fills `stand_ins` with the end offset of each stand-in and the original text.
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
            if (beyond_reader_range(text.substr(i, length))) {
                stand_ins.emplace(i + 1, std::string(text.substr(i, length)));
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

std::string position_of(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return std::to_string(line) + ":" + std::to_string(offset - line_start + 1);
}

std::string read_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Failure(path + ": " + std::strerror(errno));
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        throw Failure(path + ": is a directory");
    }
    std::string content;
    if (info.st_size > 0) content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            throw Failure(path + ": " + std::strerror(error));
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

}  // namespace

Value parse_document(std::string_view text, std::string_view origin) {
    const std::string where(origin);
    if (text.starts_with("\xEF\xBB\xBF")) throw Failure(where + ": begins with a byte-order mark");
    // The reader stops at a NUL byte; JSON text never holds one outside a string escape.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        throw Failure(where + ":" + position_of(text, nul) + ": NUL byte");

    std::unordered_map<std::size_t, std::string> stand_ins;
    std::string substituted;
    for (;;) {
        const std::string_view input = stand_ins.empty() ? text : substituted;
        rapidjson::MemoryStream memory(input.data(), input.size());
        DocumentBuilder builder(memory, stand_ins);
        rapidjson::Reader reader;
        const rapidjson::ParseResult result = reader.Parse<PARSE_FLAGS>(memory, builder);
        if (result) return builder.take_root();
        // Numbers too big for the reader are rare: only then is the text scanned for them.
        if (result.Code() == rapidjson::kParseErrorNumberTooBig && stand_ins.empty()) {
            substituted = with_stand_ins(text, stand_ins);
            if (!stand_ins.empty()) continue;
        }
        const std::string what = builder.refusal().empty()
                                     ? rapidjson::GetParseError_En(result.Code())
                                     : builder.refusal();
        throw Failure(where + ":" + position_of(text, result.Offset()) + ": " + what);
    }
}

Value read_document(const std::string& path) {
    Value document;
    {
        const std::string text = read_file(path);
        document = parse_document(text, path);
    }  // the text goes before the document is formatted
    return document;
}

}  // namespace vardel::json
