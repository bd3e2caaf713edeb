/*
 * Checks the helpers for UTF-8, text positions, escaping and hex against fixed expected results.
 * Except for the hex test, each walks a table whose rows pair an input with the answer from each
 * function under test, so a new case is usually just a new row. The checks are EXPECT macros,
 * which let the remaining rows run after a failure and print the input that failed. No state is
 * shared between tests, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "core/text/hex.hpp"
#include "core/text/quoted.hpp"
#include "core/text/text_position.hpp"
#include "core/text/utf8.hpp"

namespace vardel {
namespace {

using namespace std::literals;

TEST(Utf8, SequenceLengthsAndTheFirstInvalidByte) {
    struct Case {
        std::string_view text;
        std::size_t invalid_at;  ///< text.size() when the whole text is UTF-8
    };
    // Each view ends at the literal's first NUL, so a row with an embedded NUL would need the sv
    // suffix.
    const Case cases[] = {
        {"", 0},
        {"plain ASCII, longer than one word", 33},
        {"\xC3\xA9t\xC3\xA9", 5},
        {"\xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", 13},
        {"abcdefgh\xFF", 8},
        {"\x80", 0},
        {"ab\xC3", 2},            // cut short
        {"\xC0\x80", 0},          // overlong NUL
        {"\xE0\x9F\xBF", 0},      // overlong
        {"\xF0\x8F\xBF\xBF", 0},  // overlong
        {"x\xED\xA0\x80", 1},     // surrogate
        {"\xF4\x90\x80\x80", 0},  // above U+10FFFF
        {"\xF5\x80\x80\x80", 0},
        {"\xE2\x28\xA1", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(invalid_utf8_at(c.text), c.invalid_at) << c.text;
        // Checked in pieces cut anywhere, each from where the one before stopped: the same.
        for (std::size_t piece = 1; piece <= c.text.size(); ++piece) {
            std::size_t at = 0;
            // A cut may fall inside a character. With pieces of 1, the first call on
            // "\xC3\xA9t\xC3\xA9" gets until = 1 and must still return at least 1, or the loop
            // would stop at 0 instead of reaching 5.
            for (std::size_t until = piece;; until += piece) {
                // Without the clamp, 5 bytes in pieces of 2 would go 2, 4, 6 and miss the exit
                // test on the size.
                until = std::min(until, c.text.size());
                at = invalid_utf8_from(c.text, at, until);
                if (at < until || until == c.text.size()) break;
            }
            EXPECT_EQ(at, c.invalid_at) << c.text << " in pieces of " << piece;
        }
    }
    EXPECT_EQ(utf8_sequence_length("\xF0\x9F\x98\x80", 0), 4u);
    EXPECT_EQ(utf8_sequence_length("a\xC3\xA9", 1), 2u);
}

TEST(Utf8, DecodingGoesByStructureAlone) {
    struct Case {
        std::string_view text;
        char32_t code_point;
        std::size_t length;
    };
    // Malformed input gives U+FFFD with length 1, so a caller moves on by a single byte. The
    // surrogate is well formed in structure and decodes: 0xD000 + (0x30 << 6) = 0xDC00.
    const Case cases[] = {
        {"A", U'A', 1},
        {"\xC3\xA9", U'\u00E9', 2},
        {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
        {"\xED\xB0\x80", 0xDC00, 3},  // a surrogate that a JSON escape wrote
        {"\x80", 0xFFFD, 1},
        {"\xC3", 0xFFFD, 1},
        {"\xE2\x28\xA1", 0xFFFD, 1},
    };
    for (const Case& c : cases) {
        const DecodedCharacter decoded = decode_utf8(c.text, 0);
        EXPECT_EQ(decoded.code_point, c.code_point) << c.text;
        EXPECT_EQ(decoded.length, c.length) << c.text;
    }
}

TEST(TextPosition, BytesOrCharactersAndTheirLineBreaks) {
    struct Case {
        std::string_view text;
        std::size_t offset;
        std::string_view bytes;
        std::string_view characters;
    };
    // Counting characters takes "\r\n" as one break, breaks at a lone "\r" too, and gives a
    // leading byte order mark no column. An offset past the end counts as the end, so 99 in "ab"
    // is column 3.
    const Case cases[] = {
        {"abc", 0, "1:1", "1:1"},
        {"abc", 2, "1:3", "1:3"},
        {"a\nbc", 3, "2:2", "2:2"},
        {"\xC3\xA9\xC3\xA9x", 4, "1:5", "1:3"},
        {"a\r\nb", 3, "2:1", "2:1"},
        {"a\rb", 2, "1:3", "2:1"},
        {"\xEF\xBB\xBFkey", 3, "1:4", "1:1"},
        {"ab", 99, "1:3", "1:3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(line_column(position_at(c.text, c.offset, Counting::bytes)), c.bytes) << c.text;
        EXPECT_EQ(line_column(position_at(c.text, c.offset, Counting::characters)), c.characters)
            << c.text;
    }
}

// What a diagnostic shows of a value, a name and a whole line: never a control character as it
// stands, so that a path or key holding terminal escapes cannot act on the terminal.
TEST(Quoted, ControlCharactersEscapedInEveryForm) {
    // Ten characters over the 40 that the shortening forms keep; escaped() returns the name whole.
    const std::string long_name(50, 'N');
    const std::string forty(40, 'N');
    const struct {
        std::string text;
        // Only this form escapes quotes and backslashes; its "..." goes after the closing quote.
        std::string quoted;
        std::string shortened;
        std::string escaped;
    } cases[] = {
        {"plain", "\"plain\"", "plain", "plain"},
        {"a \"b\" \\c", "\"a \\\"b\\\" \\\\c\"", "a \"b\" \\c", "a \"b\" \\c"},
        {"\x1b[31mred\x1b[0m", "\"\\x1b[31mred\\x1b[0m\"", "\\x1b[31mred\\x1b[0m",
         "\\x1b[31mred\\x1b[0m"},
        {"t\tn\nbell\a\x7f", "\"t\\tn\\nbell\\x07\\x7f\"", "t\\tn\\nbell\\x07\\x7f",
         "t\\tn\\nbell\\x07\\x7f"},
        // C1 controls (CSI, NEL) and bytes that are not UTF-8; other characters stand.
        {"\xc2\x9bK\xc2\x85\xff\xc3\xa9\xc2\xa0", "\"\\xc2\\x9bK\\xc2\\x85\\xff\xc3\xa9\xc2\xa0\"",
         "\\xc2\\x9bK\\xc2\\x85\\xff\xc3\xa9\xc2\xa0",
         "\\xc2\\x9bK\\xc2\\x85\\xff\xc3\xa9\xc2\xa0"},
        {long_name, "\"" + forty + "\"...", forty + "...", long_name},
    };
    for (const auto& c : cases) {
        // Qualified because the std::string argument would also bring std::quoted into an
        // unqualified lookup.
        EXPECT_EQ(vardel::quoted(c.text), c.quoted) << c.text;
        EXPECT_EQ(shortened(c.text), c.shortened) << c.text;
        EXPECT_EQ(escaped(c.text), c.escaped) << c.text;
    }
}

TEST(Hex, LowercaseDigitsAndBytes) {
    std::string text;
    const std::uint8_t bytes[] = {0x00, 0x0f, 0xa5, 0xff};
    for (const std::uint8_t byte : bytes)
        append_hex_byte(text, byte);
    EXPECT_EQ(text, "000fa5ff");
    // Only the low four bits count: 0x1c gives the digit for 0xc.
    EXPECT_EQ(hex_digit(0x1c), 'c');
    EXPECT_EQ(upper_hex_digit(0xc), 'C');
}

}  // namespace
}  // namespace vardel
