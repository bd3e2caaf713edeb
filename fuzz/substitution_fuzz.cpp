// fillwick's substitution against a slow reference that follows the rules as they are written:
// each line of the input, whole and through the path of long results (held up to a few bytes,
// then looked up first and written as it goes), must give the reference's text, or fail on the
// name the reference finds missing; the input as one block, as the filter hands it over, must
// give the lines' texts joined, or fail when one of them does.
//
// Input: the text, then optionally a NUL byte and entries of the full env file separated by NUL
// bytes, "NAME=value" (or "NAME" alone: declared without a value). They come on top of fixed
// sources whose values exercise the joins between the passes, trimming and inserted line feeds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/failure.hpp"
#include "core/text/quoted.hpp"
#include "fillwick/substitution.hpp"
#include "fillwick/variable_sources.hpp"
#include "tests/support/collected_sink.hpp"
#include "tests/support/utf8.hpp"

namespace {

using namespace vardel::fillwick;
using vardel::Failure;

using Entries = std::map<std::string, std::optional<std::string>>;

const std::string LONG_NAME(5000, 'Q');  // longer than the regex engine's first window

const std::map<std::string, std::string> ENVIRONMENT = {
    {"A", "$B"}, {"B", " 'b' "}, {"C", "${A}"}, {"D", "$"}, {"E", ""}};
const Entries FULL_ENV_FILE = {
    {"F", "${"}, {"G", std::nullopt}, {"N", "x\ny"}, {"W", "\xE2\x80\x80'w'\xC2\x85 "}};
const Entries DEFAULTS = {
    {"G", "$C$"}, {"H", "\xC2\xA0'h'\t"},       {"P", "A"},         {"U", "'\xE3\x80\x80''"},
    {"1", "$N"},  {"L", "$" + LONG_NAME + "x"}, {LONG_NAME, "long"}};

// ---- The reference ----

/// Thrown by the reference for a name that no source gives a value.
struct Missing {
    std::string name;
};

/// The three sources, asked in order; a name declared without a value does not stop the search.
/// The full env file is the fixed one with the input's entries after it.
struct ReferenceSources {
    const Entries& input_entries;

    std::string raw_value(const std::string& name) const {
        if (const auto it = ENVIRONMENT.find(name); it != ENVIRONMENT.end()) return it->second;
        const auto in_input = input_entries.find(name);
        const std::optional<std::string>* full = nullptr;
        if (in_input != input_entries.end())
            full = &in_input->second;
        else if (const auto it = FULL_ENV_FILE.find(name); it != FULL_ENV_FILE.end())
            full = &it->second;
        if (full != nullptr && full->has_value()) return **full;
        if (const auto it = DEFAULTS.find(name); it != DEFAULTS.end() && it->second.has_value())
            return *it->second;
        throw Missing{name};
    }
};

using vardel::test::utf8;

/// The 29 Unicode whitespace characters, UTF-8 encoded.
const std::vector<std::string>& whitespace() {
    static const std::vector<std::string> encoded = [] {
        const std::pair<char32_t, char32_t> ranges[] = {
            {0x09, 0x0D},     {0x1C, 0x1F},     {0x20, 0x20},     {0x85, 0x85},
            {0xA0, 0xA0},     {0x1680, 0x1680}, {0x2000, 0x200A}, {0x2028, 0x2029},
            {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}};
        std::vector<std::string> list;
        for (const auto& [first, last] : ranges)
            for (char32_t c = first; c <= last; ++c)
                list.push_back(utf8(c));
        return list;
    }();
    return encoded;
}

/// Whitespace off both ends, then apostrophes off both ends.
std::string trimmed(std::string value) {
    const auto strip = [&value](bool front) {
        for (bool again = true; again;) {
            again = false;
            for (const std::string& space : whitespace()) {
                if (front && value.starts_with(space)) {
                    value.erase(0, space.size());
                    again = true;
                } else if (!front && value.ends_with(space)) {
                    value.erase(value.size() - space.size());
                    again = true;
                }
            }
        }
    };
    strip(true);
    strip(false);
    while (value.starts_with('\''))
        value.erase(0, 1);
    while (value.ends_with('\''))
        value.pop_back();
    return value;
}

bool is_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

/// Where the run of name characters that starts at `from` ends.
std::size_t name_end(std::string_view text, std::size_t from) {
    while (from < text.size() && is_name_char(text[from]))
        ++from;
    return from;
}

/// The line with every ${NAME} replaced, then every $NAME in that result. Throws Missing.
std::string reference_substitution(std::string_view line, const ReferenceSources& sources) {
    std::string bracketed;
    for (std::size_t i = 0; i < line.size();) {
        if (line.substr(i).starts_with("${")) {
            const std::size_t end = name_end(line, i + 2);
            if (end > i + 2 && end < line.size() && line[end] == '}') {
                bracketed +=
                    trimmed(sources.raw_value(std::string(line.substr(i + 2, end - i - 2))));
                i = end + 1;
                continue;
            }
        }
        bracketed += line[i++];
    }
    std::string result;
    for (std::size_t i = 0; i < bracketed.size();) {
        if (bracketed[i] == '$') {
            const std::size_t end = name_end(bracketed, i + 1);
            if (end > i + 1) {
                result += trimmed(sources.raw_value(bracketed.substr(i + 1, end - i - 1)));
                i = end;
                continue;
            }
        }
        result += bracketed[i++];
    }
    return result;
}

// ---- The substitution under test ----

/// A substitution's text, or the message of its failure.
struct Outcome {
    bool failed = false;
    std::string text;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome expected(std::string_view line, const ReferenceSources& sources) {
    try {
        return {false, reference_substitution(line, sources)};
    } catch (const Missing& missing) {
        // The message cuts a long name, as every message cuts what it quotes.
        return {true, "Missing environment variable: " + vardel::shortened(missing.name)};
    }
}

Outcome substituted(Substitution& substitution, std::string_view text) {
    static SubstitutedText out;
    out.clear();
    try {
        substitution.substitute(text, out);
    } catch (const Failure& failure) {
        return {true, failure.what()};
    }
    return {false, std::string(out.view())};
}

using vardel::test::Collected;

/// The line substituted with at most about `held` bytes of its result held.
Outcome substituted_bounded(Substitution& substitution, std::string_view line, std::size_t held) {
    Collected sink;
    SubstitutedText out;
    try {
        substitution.substitute_bounded(line, out, sink, held);
    } catch (const Failure& failure) {
        // Every name is looked up before anything is written.
        if (!sink.text().empty()) std::abort();
        return {true, failure.what()};
    }
    return {false, sink.text().append(out.view())};
}

/// The NUL-separated entries of `text`; later entries win.
Entries input_entries(std::string_view text) {
    Entries entries;
    while (true) {
        const std::size_t end = std::min(text.find('\0'), text.size());
        const std::string_view entry = text.substr(0, end);
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos)
            entries[std::string(entry)] = std::nullopt;
        else
            entries[std::string(entry.substr(0, equals))] = std::string(entry.substr(equals + 1));
        if (end == text.size()) return entries;
        text.remove_prefix(end + 1);
    }
}

/// The sources under test: the fixed ones with `entries` added to the full env file.
VariableSources sources_with(const Entries& entries) {
    EnvMap full_env_file(FULL_ENV_FILE.begin(), FULL_ENV_FILE.end());
    for (const auto& [name, value] : entries)
        full_env_file[name] = value;
    return VariableSources(Environment(ENVIRONMENT.begin(), ENVIRONMENT.end()),
                           std::move(full_env_file), EnvMap(DEFAULTS.begin(), DEFAULTS.end()));
}

/// Checks the text line by line against the reference, and as one block.
void check(std::string_view text, const ReferenceSources& reference, Substitution& substitution,
           std::size_t held) {
    std::string joined;
    bool some_line_failed = false;
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t lf = rest.find('\n');
        const std::size_t line_end = lf == std::string_view::npos ? rest.size() : lf + 1;
        const std::string_view line = rest.substr(0, line_end);
        rest.remove_prefix(line_end);

        const Outcome wanted = expected(line, reference);
        if (substituted(substitution, line) != wanted) std::abort();
        if (substituted_bounded(substitution, line, held) != wanted) std::abort();
        some_line_failed = some_line_failed || wanted.failed;
        joined += wanted.text;
    }
    // In a block, which failure comes first may differ from line by line; only that it fails
    // must agree.
    const Outcome block = substituted(substitution, text);
    if (block.failed != some_line_failed || (!block.failed && block.text != joined)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t held = size == 0 ? 1 : 1 + data[0] % 16;
    const std::size_t nul = text.find('\0');
    if (nul == std::string_view::npos) {
        // The fixed sources never change, so their substitution (and its cache of values)
        // serves every input that adds no entries.
        static const Entries none;
        static const VariableSources fixed = sources_with(none);
        static Substitution substitution(fixed);
        check(text, ReferenceSources{none}, substitution, held);
        return 0;
    }
    const Entries entries = input_entries(text.substr(nul + 1));
    const VariableSources sources = sources_with(entries);
    Substitution substitution(sources);
    check(text.substr(0, nul), ReferenceSources{entries}, substitution, held);
    return 0;
}
