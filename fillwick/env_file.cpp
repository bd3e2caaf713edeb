/*
 * Reads an env file into a map from names to optional values. read_env_file loads the bytes under
 * a size limit, parse_env_file drops a byte-order mark and the carriage returns of CRLF line ends,
 * and EnvFileParser then walks the text once, one entry at a time. Its methods share a position
 * and a line number, and each entry must leave the position at a line end, or throw, before the
 * next line is taken.
 */
#include "fillwick/env_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/failure.hpp"
#include "core/memory/file_text.hpp"
#include "core/text/quoted.hpp"
#include "core/text/utf8.hpp"

namespace vardel::fillwick {
namespace {

constexpr std::string_view EXPORT_PREFIX = "export";

bool is_blank(char c) noexcept {
    return c == ' ' || c == '\t';
}

bool is_name_char(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
}

/// The text with every carriage return that directly precedes a line feed removed.
std::string without_crlf(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    // A carriage return elsewhere stays, also as the last byte: "a\r\r\n" becomes "a\r\n". This
    // runs before quotes are looked at, so line ends inside quoted values change too.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') result += text[i];
    return result;
}

// Holds views only, so the text and the file name must outlive the parser, while the entries it
// returns own their strings. The position is not reset, so one parser serves one parse() call.
class EnvFileParser {
public:
    EnvFileParser(std::string_view text, std::string_view file_name)
        : text_(text), file_name_(file_name) {}

    EnvMap parse() {
        EnvMap entries;
        while (pos_ < text_.size()) {
            skip_blanks();
            if (at_line_end())
                ;
            else if (peek() == '#')
                skip_to_line_end();
            else
                parse_entry(entries);
            next_line();
        }
        return entries;
    }

private:
    [[noreturn]] void fail(std::size_t line, std::string_view what) const {
        throw Failure(std::string(file_name_) + ":" + std::to_string(line) + ": " +
                      std::string(what));
    }

    // The end of the text reads as a line feed, so a last line without one needs no case of its
    // own and skip_to_line_end stops there.
    char peek() const noexcept { return pos_ < text_.size() ? text_[pos_] : '\n'; }
    bool at_line_end() const noexcept { return peek() == '\n'; }
    void skip_blanks() noexcept {
        while (pos_ < text_.size() && is_blank(text_[pos_]))
            ++pos_;
    }
    void skip_to_line_end() noexcept {
        while (!at_line_end())
            ++pos_;
    }
    void next_line() noexcept {
        if (pos_ < text_.size()) ++pos_;
        ++line_;
    }

    std::string_view take_name() noexcept {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && is_name_char(text_[pos_]))
            ++pos_;
        return text_.substr(start, pos_ - start);
    }

    /// Drops an `export` prefix, but only when a name follows it: `export=1` and a lone
    /// `export` are entries for the name "export".
    void skip_export_prefix() noexcept {
        // `exported=1` keeps its whole name, since no blank follows the prefix. In `export = 1`
        // the blank is followed by '=', so the position stays and "export" is the name.
        if (!text_.substr(pos_).starts_with(EXPORT_PREFIX)) return;
        std::size_t after = pos_ + EXPORT_PREFIX.size();
        if (after >= text_.size() || !is_blank(text_[after])) return;
        while (after < text_.size() && is_blank(text_[after]))
            ++after;
        if (after < text_.size() && is_name_char(text_[after])) pos_ = after;
    }

    // A name alone on its line maps to nullopt, while `A=` maps to an empty string. When a name
    // occurs again, the later entry replaces the earlier one, even a value by nullopt.
    void parse_entry(EnvMap& entries) {
        skip_export_prefix();
        const std::string_view name = take_name();
        if (name.empty()) fail(line_, "expected a variable name");
        const std::size_t name_end = pos_;
        skip_blanks();
        // A '#' opens a comment only after a blank: `A #b` is a lone name, but `A#b` fails for
        // want of '='.
        if (at_line_end() || (peek() == '#' && pos_ > name_end)) {
            skip_to_line_end();
            entries.insert_or_assign(std::string(name), std::nullopt);
            return;
        }
        if (peek() != '=') fail(line_, "expected '=' after the name " + shortened(name));
        ++pos_;
        entries.insert_or_assign(std::string(name), parse_value());
    }

    std::string parse_value() {
        const std::size_t value_start = pos_;
        skip_blanks();
        if (peek() == '\'') return parse_single_quoted();
        if (peek() == '"') return parse_double_quoted();
        // Gives the blanks back, because parse_unquoted needs the one before a '#': `A= # note` is
        // empty, but without its blank the value would be "# note".
        pos_ = value_start;
        return parse_unquoted();
    }

    std::string parse_unquoted() noexcept {
        const std::size_t start = pos_;
        skip_to_line_end();
        std::string_view value = text_.substr(start, pos_ - start);
        // Cuts at the first '#' that follows a blank: "a#b # c" gives "a#b". Written as i + 1 <
        // size, the bound holds for an empty value, where size - 1 would wrap.
        for (std::size_t i = 0; i + 1 < value.size(); ++i) {
            if (is_blank(value[i]) && value[i + 1] == '#') {
                value = value.substr(0, i);
                break;
            }
        }
        // Trimming comes after the cut, so the blanks before a comment go as well.
        while (!value.empty() && is_blank(value.front()))
            value.remove_prefix(1);
        while (!value.empty() && is_blank(value.back()))
            value.remove_suffix(1);
        return std::string(value);
    }

    // Takes everything up to the next single quote literally, line feeds and backslashes included,
    // so the value cannot contain a single quote.
    std::string parse_single_quoted() {
        const std::size_t start = pos_ + 1;
        const std::size_t close = text_.find('\'', start);
        if (close == std::string_view::npos) fail(line_, "unterminated single-quoted value");
        std::string value(text_.substr(start, close - start));
        // Counted before the check of what follows, so that an error there names the line of the
        // closing quote.
        count_lines(value);
        pos_ = close + 1;
        expect_line_end_after_quote();
        return value;
    }

    // Decodes the known escapes and may span lines. A '$' is an ordinary character with or without
    // its backslash; nothing is expanded.
    std::string parse_double_quoted() {
        const std::size_t open_line = line_;
        const std::size_t start = pos_ + 1;
        std::string value;
        for (std::size_t i = start; i < text_.size(); ++i) {
            const char c = text_[i];
            if (c == '"') {
                // Counts the source, not the decoded value: an escaped \n adds a line feed to the
                // value but no line to the file.
                count_lines(text_.substr(start, i - start));
                pos_ = i + 1;
                expect_line_end_after_quote();
                return value;
            }
            // Both characters of an escape are consumed together, so \" does not close the value.
            // After an unknown one, as in \d, the backslash is kept and the next character is read
            // as usual.
            if (c == '\\' && i + 1 < text_.size()) {
                if (const std::optional<char> decoded = escaped(text_[i + 1])) {
                    value += *decoded;
                    ++i;
                    continue;
                }
            }
            value += c;
        }
        fail(open_line, "unterminated double-quoted value");
    }

    /// The character that a backslash followed by `c` stands for inside double quotes.
    static std::optional<char> escaped(char c) noexcept {
        switch (c) {
            case '\\':
                return '\\';
            case '"':
                return '"';
            case 'n':
                return '\n';
            case 't':
                return '\t';
            case 'r':
                return '\r';
            case '$':
                return '$';
            default:
                return std::nullopt;
        }
    }

    /// Advances the line number over the line feeds inside a quoted value's source text.
    void count_lines(std::string_view quoted_text) noexcept {
        for (const char c : quoted_text)
            if (c == '\n') ++line_;
    }

    void expect_line_end_after_quote() {
        skip_blanks();
        if (peek() == '#') skip_to_line_end();
        // A comment may touch the closing quote, but any other text is refused rather than joined
        // to the value.
        if (!at_line_end()) fail(line_, "unexpected text after the closing quote");
    }

    std::string_view text_;
    std::string_view file_name_;
    std::size_t pos_ = 0;
    // Counted from 1. It lags behind while a quoted value is read and catches up in count_lines.
    std::size_t line_ = 1;
};

}  // namespace

EnvMap parse_env_file(std::string_view text, std::string_view file_name) {
    // Some editors start a UTF-8 file with a byte-order mark; the configuration reader skips it
    // too.
    if (text.starts_with(BYTE_ORDER_MARK)) text.remove_prefix(BYTE_ORDER_MARK.size());
    // Must stay alive until parse() returns, as the parser only views it. Line feeds are all kept,
    // so line numbers match the file's.
    const std::string normalized = without_crlf(text);
    return EnvFileParser(normalized, file_name).parse();
}

EnvMap read_env_file(const std::string& path) {
    const auto cannot_read = [&path](int error) {
        return Failure("cannot read env file '" + path + "': " + std::strerror(error));
    };
    const auto too_large = [&path] {
        return Failure("cannot read env file '" + path + "': larger than " +
                       std::to_string(MAX_ENV_FILE_SIZE >> 20) + " MiB");
    };
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) throw cannot_read(errno);
    struct stat status {};
    // Refuses an oversized regular file before reading it. A pipe has no useful size here and a
    // file may still grow, so read_to_end gets the limit as well; a failed fstat just leaves the
    // decision to the read.
    if (::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::size_t>(status.st_size) > MAX_ENV_FILE_SIZE)
        throw too_large();
    PageBuffer text(READ_HUGE_PAGES_FROM);
    const ReadEnd end = read_to_end(file.get(), text, MAX_ENV_FILE_SIZE, 0);
    if (end.error != 0) throw cannot_read(end.error);
    if (end.too_large) throw too_large();
    return parse_env_file(std::string_view(text.data(), end.size), path);
}

}  // namespace vardel::fillwick
