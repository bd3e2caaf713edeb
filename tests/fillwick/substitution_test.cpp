#include "fillwick/substitution.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/failure.hpp"
#include "tests/support/collected_sink.hpp"
#include "tests/support/utf8.hpp"

namespace vardel::fillwick {
namespace {

/// The substituted text, or the failure message prefixed with "failure: ".
std::string filtered(Substitution& substitution, std::string_view text) {
    try {
        SubstitutedText out;
        substitution.substitute(text, out);
        return std::string(out.view());
    } catch (const Failure& failure) {
        return std::string("failure: ") + failure.what();
    }
}

using test::Collected;

/// filtered() through the path of results longer than `held` bytes: a first pass to look up
/// the names, then a second that writes as it goes. Nothing is written before a failure.
std::string bounded(Substitution& substitution, std::string_view text, std::size_t held) {
    Collected sink;
    SubstitutedText out;
    try {
        substitution.substitute_bounded(text, out, sink, held);
        return sink.text().append(out.view());
    } catch (const Failure& failure) {
        EXPECT_EQ(sink.text(), "") << "written before the failure";
        return std::string("failure: ") + failure.what();
    }
}

/// What the documented patterns give, in the form of filtered().
std::string by_patterns(const VariableSources& sources, std::string_view line) {
    try {
        return substitute_by_patterns(line, sources);
    } catch (const Failure& failure) {
        return std::string("failure: ") + failure.what();
    }
}

using test::utf8;

TEST(Substitution, References) {
    const VariableSources sources(
        Environment{{"NAME", "World"}, {"N", "7"}, {"NAME_", "u"}},
        EnvMap{{"A", "$NAME"}, {"B", "${NAME}"}, {"P", "PRE"}, {"DOLLAR_END", "V$"}},
        EnvMap{{"PRE", "pre"},
               {"XPRE", "joined"},
               {"BASIC_END", "$N"},
               {"QUOTED", " ' x  y' "},
               {"LITERAL", "\\1 $& \\0 }"},
               {"MULTILINE", "a\nb"}});
    Substitution substitution(sources);
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Hello ${NAME}!", "Hello World!"},
        {"Hello $NAME!", "Hello World!"},
        {"${NAME}s", "Worlds"},
        {"$NAMEs", "Worlds"},
        {"$NAME_x", "ux"},
        {"$NAME_2", "failure: Missing environment variable: NAME_2"},
        {"$Name", "7ame"},
        {"$name ${name} ${Name}", "$name ${name} ${Name}"},
        {"${NAME", "${NAME"},
        {"${} and a lone $ and $ NAME", "${} and a lone $ and $ NAME"},
        {"${NAME:-x}", "${NAME:-x}"},
        {"$$NAME", "$World"},
        {"a backslash, then \\$NAME", "a backslash, then \\World"},
        {"${NAME}}", "World}"},
        {"$NAME$NAME", "WorldWorld"},
        {"$NAME\xC3\xA9", "World\xC3\xA9"},
        {"${A}", "World"},
        {"$A", "$NAME"},
        {"${B}", "${NAME}"},
        {"$B", "${NAME}"},
        {"$${P}", "pre"},
        {"$X${P}", "joined"},
        {"$MISSING_ONE ${MISSING_TWO}", "failure: Missing environment variable: MISSING_TWO"},
        {"$1", "failure: Missing environment variable: 1"},
        // Further cases.
        {"", ""},
        {"\n", "\n"},
        {"${NAME}\r\n", "World\r\n"},
        {"$NAME\n", "World\n"},
        {"$NAME ${NAME} $NAME", "World World World"},
        {"${NAME}$", "World$"},
        {"${DOLLAR_END}NAME", "VWorld"},
        {"${BASIC_END}AME", "World"},
        {"[$QUOTED] [${QUOTED}]", "[ x  y] [ x  y]"},
        {"$LITERAL ${LITERAL}", R"(\1 $& \0 } \1 $& \0 })"},
        {"<$MULTILINE>\n", "<a\nb>\n"},
        {"\xFF$NAME\xC3 ${NAME}\xE2\x82", "\xFFWorld\xC3 World\xE2\x82"},
        {"$MISSING_ONE $MISSING_TWO", "failure: Missing environment variable: MISSING_ONE"},
        {"${NAME} ${MISSING_ONE} $MISSING_TWO",
         "failure: Missing environment variable: MISSING_ONE"},
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(filtered(substitution, line), expected) << line;
        EXPECT_EQ(by_patterns(sources, line), expected) << line;
        EXPECT_EQ(bounded(substitution, line, 1), expected) << line;
    }
    // Neither pattern matches a line feed: all the lines at once give the lines' results.
    std::string lines;
    std::string lines_expected;
    for (const auto& [line, expected] : cases) {
        if (expected.starts_with("failure: ")) continue;
        lines += std::string(line) + "\n";
        lines_expected += std::string(expected) + "\n";
    }
    EXPECT_EQ(filtered(substitution, lines), lines_expected);
}

TEST(Substitution, LongNamesAndLongText) {
    const std::string long_name(5000, 'L');
    const std::string tail(5000, 'x');
    const VariableSources sources(Environment{{long_name, "long"}, {"NAME", "World"}},
                                  EnvMap{{"A", "$NAME"}}, {});
    Substitution substitution(sources);
    const std::pair<std::string, std::string> cases[] = {
        {"${" + long_name + "} $" + long_name + "!" + tail, "long long!" + tail},
        {"${" + long_name + " " + tail + "}", "${" + long_name + " " + tail + "}"},
        {"${NAME:-" + tail + "} $" + tail, "${NAME:-" + tail + "} $" + tail},
        // The name takes the B, so it has no value; the message cuts it after 40 characters.
        {"$" + long_name + "B" + tail,
         "failure: Missing environment variable: " + long_name.substr(0, 40) + "..."},
    };
    for (const auto& [line, expected] : cases) {
        const std::string result = filtered(substitution, line);
        EXPECT_TRUE(result == expected) << line.substr(0, 80) << " gave " << result.substr(0, 80);
    }
    // Over a megabyte at once.
    std::string lines;
    std::string expected;
    for (int i = 0; i < 100000; ++i) {
        lines += "a ${NAME} $NAME ${A}.\n";
        expected += "a World World World.\n";
    }
    EXPECT_TRUE(filtered(substitution, lines) == expected);
}

// The scanner finds references by hand; the patterns are what it must agree with. Every byte
// next to names short and long (a lookup key holds 32 bytes; a name of 32 or more takes the
// general way), then many random lines of the characters that matter, over values that join
// across both passes. Each line also alone, and followed by a line of spaces: a reference with
// 64 bytes of text after it takes the way of known names, which may read that far.
TEST(Substitution, FindsWhatThePatternsFind) {
    const std::string_view values[] = {"",    "$",     "$A",      "${B}",  "A",         "BC",
                                       "x$",  " 'y' ", "$$C",     "C$B",   "\xC2\xA0z", "a\nb",
                                       "$C_", "${",    "}$A}$B{", "AB$$1", "$A$B",      "'$'"};
    Environment env;
    std::size_t next = 0;
    for (const std::string_view first : {"A", "B", "C", "_", "1"}) {
        env.emplace(first, values[next++ % std::size(values)]);
        for (const std::string_view second : {"A", "B", "C"})
            env.emplace(std::string(first) + std::string(second),
                        values[next++ % std::size(values)]);
    }
    // Names about as long as a word or a lookup key (32 bytes), some alike in their first 16
    // or 32 bytes.
    for (const std::string& name :
         {std::string(15, 'Q'), std::string(16, 'Q'), std::string(17, 'Q'),
          std::string(16, 'Q') + "A", std::string(31, 'Q'), std::string(32, 'Q'),
          std::string(33, 'Q'), std::string(32, 'Q') + "A"})
        env.emplace(name, values[next++ % std::size(values)]);
    const VariableSources sources(std::move(env), {}, {});
    Substitution substitution(sources);
    std::string spaces(71, ' ');
    spaces.front() = '\n';
    const auto agree = [&](const std::string& line) {
        bool agreed = true;
        for (const std::string& text : {line, line + spaces}) {
            const std::string expected = by_patterns(sources, text);
            const std::string whole = filtered(substitution, text);
            const std::string held = bounded(substitution, text, 1);
            EXPECT_EQ(whole, expected) << text;
            EXPECT_EQ(held, expected) << text << " held to 1 byte";
            agreed = agreed && whole == expected && held == expected;
        }
        return agreed;
    };

    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        for (const std::size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u}) {
            const std::string name(length, 'Q');
            ASSERT_TRUE(agree("$" + name + c + "B x"));
            ASSERT_TRUE(agree("${" + name + c + "}"));
        }
    }

    std::mt19937 random(7);
    constexpr std::string_view ALPHABET = "$${}ABC_1a \xE2";
    for (int i = 0; i < 5000; ++i) {
        std::string line(random() % 25, ' ');
        for (char& c : line)
            c = ALPHABET[random() % ALPHABET.size()];
        ASSERT_TRUE(agree(line));
    }
}

// A lookup key holds a name's length and first 32 bytes: names alike in those differ only in the
// rest, which decides. Names alike in their first 8 or 16 bytes differ in the key's later words.
TEST(ValueCache, NamesAlikeInLengthOrStart) {
    ValueCache cache;
    std::vector<std::string> names;
    for (std::size_t length = 1; length <= 40; ++length)
        names.emplace_back(length, 'Q');
    for (const std::size_t alike : {8u, 16u, 24u, 32u})
        for (int i = 100; i < 400; ++i)
            names.push_back(std::string(alike, 'Q') + std::to_string(i));
    for (std::size_t i = 0; i < names.size(); ++i)
        cache.insert(names[i], std::to_string(i));
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Alone, and at the start of longer text, whose bytes after the name the key leaves out.
        // find_short reads SHORT_NAME bytes from the name on, as a line's text allows.
        const std::string text = names[i] + "}" + std::string(ValueCache::SHORT_NAME, 'Q');
        for (const std::string_view around : {std::string_view(names[i]), std::string_view(text)}) {
            const InsertedValue* value =
                cache.find({around.data(), names[i].size()}, around.data() + around.size());
            ASSERT_NE(value, nullptr) << names[i];
            EXPECT_EQ(value->text, std::to_string(i)) << names[i];
        }
        if (names[i].size() <= ValueCache::SHORT_NAME) {
            const InsertedValue* value = cache.find_short(text.data(), names[i].size());
            ASSERT_NE(value, nullptr) << names[i];
            EXPECT_EQ(value->text, std::to_string(i)) << names[i];
        }
    }
    for (const std::string_view missing : {"QQQQQQQQ99", "QQQQQQQQQQQQQQQQQQQQQQQQ099"}) {
        const std::string text = std::string(missing) + std::string(ValueCache::SHORT_NAME, '}');
        EXPECT_EQ(cache.find_short(text.data(), missing.size()), nullptr) << missing;
    }
    for (const std::string_view missing :
         {"QQQQQQQQQQQQQQQQ099", "QQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ099",
          "QQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ", "QR"})
        EXPECT_EQ(cache.find(missing, missing.data() + missing.size()), nullptr) << missing;
}

TEST(Substitution, TrimValue) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"  'abc'  ", "abc"},
        {"' abc '", " abc "},
        {"a ' ", "a "},
        {"'''abc'''", "abc"},
        {"'a'b'", "a'b"},
        {"it's", "it's"},
        {"''", ""},
        {"   ", ""},
        {"\"abc\"", "\"abc\""},
        {"\t'x'\n", "x"},
        {"\xC2\xA0x\xE3\x80\x80", "x"},
        {"a\nb", "a\nb"},
        {"", ""},
    };
    for (const auto& [raw, expected] : cases) {
        EXPECT_EQ(trim_value(raw), expected) << raw;
    }
}

TEST(Substitution, TrimsExactlyTheTwentyNineWhitespaceCharacters) {
    std::vector<char32_t> whitespace = {0x20,   0x85,   0xA0,   0x1680, 0x2028,
                                        0x2029, 0x202F, 0x205F, 0x3000};
    for (char32_t c = 0x09; c <= 0x0D; ++c)
        whitespace.push_back(c);
    for (char32_t c = 0x1C; c <= 0x1F; ++c)
        whitespace.push_back(c);
    for (char32_t c = 0x2000; c <= 0x200A; ++c)
        whitespace.push_back(c);
    ASSERT_EQ(whitespace.size(), 29u);
    for (const char32_t c : whitespace) {
        const std::string space = utf8(c);
        std::string kept = "x";
        kept += space;
        kept += "'y";
        std::string raw = space;
        raw += space;
        raw += kept;
        raw += space;
        EXPECT_EQ(trim_value(raw), kept) << "U+" << std::hex << static_cast<unsigned>(c);
    }
    // Near neighbours that are not whitespace, and the bare bytes of two encodings.
    for (const char32_t c :
         {U'\x08', U'\x1B', U'\x7F', U'\u180E', U'\u200B', U'\u2060', U'\uFEFF'}) {
        std::string text = utf8(c);
        text += 'x';
        text += utf8(c);
        EXPECT_EQ(trim_value(text), text) << "U+" << std::hex << static_cast<unsigned>(c);
    }
    EXPECT_EQ(trim_value("\xA0x\x85"), "\xA0x\x85");
}

}  // namespace
}  // namespace vardel::fillwick
