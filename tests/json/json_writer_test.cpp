/*
 * Checks the text that the JSON writer produces: layout, scalars, escapes, keys and large
 * documents. Most tests build a Value in memory, often through object_of, and compare the result
 * of format_document with the expected text. The others send write_document to a file or to a
 * device that refuses writes, by way of with_stdout_at, which swaps standard output for the length
 * of one call and hands back the failure text. Where output is read in again and printed, it must
 * come out unchanged.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>

#include "json_test_support.hpp"
#include "tests/support/failure_of.hpp"
#include "tests/support/temp_folder.hpp"

namespace vardel::json {
namespace {

Object object_of(std::initializer_list<std::pair<Key, Value>> members) {
    Object object;
    // Members are set in the order given, which is the order they print in. A repeated key would
    // replace the earlier value, not add a second member.
    for (const auto& [key, value] : members)
        object.set(key, value);
    return object;
}

TEST(JsonWriter, WorkedExampleOfTheLayout) {
    // Shows the rules side by side: two spaces for each level, one member or element to a line, a
    // space after the colon, and empty containers closed on the same line.
    const Value document = object_of({
        {"name", "Testnet"},
        {"engine", object_of({{"Ethash", Object()}})},
        {"nodes", Array()},
        {"list", Array{1, true, nullptr}},
    });
    EXPECT_EQ(format_document(document),
              "{\n"
              "  \"name\": \"Testnet\",\n"
              "  \"engine\": {\n"
              "    \"Ethash\": {}\n"
              "  },\n"
              "  \"nodes\": [],\n"
              "  \"list\": [\n"
              "    1,\n"
              "    true,\n"
              "    null\n"
              "  ]\n"
              "}");
}

TEST(JsonWriter, ScalarsAndEmptyContainers) {
    struct Case {
        Value value;
        std::string_view text;
    };
    // Integers beyond 64 bits must print digit for digit.
    const mpz_class two_64 = mpz_class(1) << 64;
    const mpz_class two_200 = mpz_class(1) << 200;
    // The negated number is wrapped in mpz_class because negation in GMP's C++ interface yields an
    // expression object, not an mpz_class.
    const Case cases[] = {
        {nullptr, "null"},
        {true, "true"},
        {false, "false"},
        {0, "0"},
        {-42, "-42"},
        {two_64, "18446744073709551616"},
        {mpz_class(-two_64), "-18446744073709551616"},
        {two_200, "1606938044258990275541962092341162602522202993782792835301376"},
        {mpz_class("1" + std::string(30, '0'), 10), "1000000000000000000000000000000"},
        {1.5, "1.5"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {"", "\"\""},
        {Array(), "[]"},
        {Object(), "{}"},
        {Array{Array(), Object()}, "[\n  [],\n  {}\n]"},
        {object_of({{"a", Array{Object()}}, {"b", Object()}}),
         "{\n  \"a\": [\n    {}\n  ],\n  \"b\": {}\n}"},
        // Values spelled out: a braced list of one array of the same type copies that array.
        {Array{Value(Array{Value(Array{1})})}, "[\n  [\n    [\n      1\n    ]\n  ]\n]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_document(c.value), c.text) << c.text;
}

TEST(JsonWriter, EscapeTable) {
    struct Case {
        std::string_view text;
        std::string_view written;
    };
    const Case cases[] = {
        {"\xC3\xA9", R"("\u00e9")"},
        {"\x7F", R"("\u007f")"},
        {"\t", R"("\t")"},
        {"\xF0\x9F\x98\x80", R"("\ud83d\ude00")"},
        {"/", R"("/")"},
        {"\"\\\n\r\b\f", R"("\"\\\n\r\b\f")"},
        {std::string_view("\0\x01\x1F", 3), R"("\u0000\u0001\u001f")"},
        {" ~AZaz09", R"(" ~AZaz09")"},
        {"\xC2\x80\xEF\xBF\xBF", R"("\u0080\uffff")"},
        {"\xF4\x8F\xBF\xBF", R"("\udbff\udfff")"},
        {"\xE2\x82\xAC", R"("\u20ac")"},
        {"a\xC3\xA9z", R"("a\u00e9z")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_document(Value(std::string(c.text))), c.written) << c.written;
        // Keys follow the same table.
        EXPECT_EQ(format_document(object_of({{std::string(c.text), 1}})),
                  "{\n  " + std::string(c.written) + ": 1\n}")
            << c.written;
        // Long strings are scanned sixteen and eight bytes at a time: every position within a
        // block counts, also in strings long enough to be written by reference when plain.
        for (const std::size_t before :
             {0u, 1u, 2u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 1024u, 1031u, 1039u}) {
            const std::string padding(before, 'a');
            // Sixteen plain characters follow the special one, so the text goes on after the
            // escape and has to be picked up at the right byte.
            const std::string tail = "0123456789abcdef";
            // Drops the surrounding quotes, since here the escape stands inside a longer string.
            const std::string_view inner = c.written.substr(1, c.written.size() - 2);
            EXPECT_EQ(format_document(Value(padding + std::string(c.text) + tail)),
                      "\"" + padding + std::string(inner) + tail + "\"")
                << c.written << " after " << before;
        }
    }
}

TEST(JsonWriter, LongPlainStringsComeOutWhereTheyStand) {
    const std::string plain(3000, 'f');
    const std::string escaped = std::string(1500, 'e') + "\t" + std::string(1500, 'e');
    // The plain string serves as a value, as a key and as an array element. The other one, 3001
    // characters with a tab in the middle, has to be escaped although it is just as long.
    const Value document = object_of({{"a", plain}, {plain, Array{plain, 1}}, {"c", escaped}});
    const std::string written = format_document(document);
    EXPECT_EQ(written, "{\n  \"a\": \"" + plain + "\",\n  \"" + plain + "\": [\n    \"" + plain +
                           "\",\n    1\n  ],\n  \"c\": \"" + std::string(1500, 'e') + "\\t" +
                           std::string(1500, 'e') + "\"\n}");
    // The output is itself a document, and reading and printing it again must change nothing.
    EXPECT_EQ(test::rewrite(written), written);
}

TEST(JsonWriter, ReadEscapesComeOutInTheFixedForm) {
    EXPECT_EQ(test::rewrite(R"(["\/", "\u00E9", "é", "\uD83D\uDE00", "\u0041"])"),
              "[\n  \"/\",\n  \"\\u00e9\",\n  \"\\u00e9\",\n  \"\\ud83d\\ude00\",\n  \"A\"\n]");
    // The edges of the UTF-8 that the reader accepts.
    EXPECT_EQ(test::rewrite(
                  "[\"\xED\x9F\xBF\", \"\xEE\x80\x80\", \"\xEF\xBF\xBF\", \"\xF4\x8F\xBF\xBF\"]"),
              "[\n  \"\\ud7ff\",\n  \"\\ue000\",\n  \"\\uffff\",\n  \"\\udbff\\udfff\"\n]");
}

TEST(JsonWriter, NonStringKeysAreWrittenAsStoredText) {
    // Keys of other kinds are printed in quotes like strings, so the kind does not show in the
    // output. The two addresses differ in case alone and stay separate members.
    const Object object = object_of({
        {Key(Key::Kind::integer, "66"), 1},
        {Key(Key::Kind::null, "null"), 2},
        {Key(Key::Kind::boolean, "true"), 3},
        {Key(Key::Kind::floating, "1.5"), 4},
        {"0xAbC", 5},
        {"0xabc", 6},
    });
    EXPECT_EQ(format_document(object),
              "{\n  \"66\": 1,\n  \"null\": 2,\n  \"true\": 3,\n  \"1.5\": 4,\n"
              "  \"0xAbC\": 5,\n  \"0xabc\": 6\n}");
}

/// Runs `write` with standard output sent to `path`; returns the failure text, if any.
template <typename Write>
std::string with_stdout_at(const char* path, Write write) {
    // Empties what stdio still holds, so that earlier output goes to the old destination and not
    // into the file at path.
    std::fflush(stdout);
    // A second descriptor for the real standard output, which is put back after the call.
    const int saved = ::dup(STDOUT_FILENO);
    const int target = ::open(path, O_WRONLY | O_TRUNC | O_CREAT, 0600);
    ::dup2(target, STDOUT_FILENO);
    ::close(target);
    std::string failure;
    // The failure is caught here so that standard output is restored before the caller compares
    // anything. An empty result means that the write succeeded.
    try {
        write();
    } catch (const Failure& f) {
        failure = f.what();
    }
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    return failure;
}

TEST(JsonWriter, WriteDocumentEndsWithOneLineFeed) {
    const vardel::test::TempFolder folder;
    const std::string path = (folder.path() / "document.json").string();
    const Value document = object_of({{"a", Array{1, 2}}, {"b", Object()}});
    EXPECT_EQ(with_stdout_at(path.c_str(), [&] { write_document(Document(document)); }), "");
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // Larger than the expected text, and cut to the bytes really read, so surplus output after the
    // line feed would show as a difference.
    std::string written(256, '\0');
    written.resize(std::fread(written.data(), 1, written.size(), file));
    std::fclose(file);
    EXPECT_EQ(written, format_document(document) + "\n");
}

TEST(JsonWriter, WriteDocumentReportsAFullDevice) {
    // On Linux this device answers writes with "no space left", which gives a write error without
    // filling a disk. Elsewhere it may be missing, so the test is skipped.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full is not available";
    EXPECT_EQ(with_stdout_at("/dev/full", [] { write_document(Document(Value(Array{1}))); }),
              "cannot write standard output: No space left on device");
}

/// `count` times `piece`.
std::string repeated(std::string_view piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

TEST(JsonWriter, LargeDocumentsStreamAsTheyFormat) {
    // Beyond the writer's buffer: a plain string long enough to go out from where it stands, an
    // escaped one whose characters straddle the pieces it is escaped in, and many short ones.
    const std::string plain(100000, 'f');
    // One piece is nine bytes long, so its start shifts by one against eight-byte blocks from one
    // repetition to the next, and its multibyte characters meet block borders at different
    // offsets. The whole string has 360000 bytes.
    const std::string escaped = repeated("ab\xC3\xA9\t\xF0\x9F\x98\x80", 40000);
    // Together these short strings come to 1.2 million characters, none of them needing an escape.
    Array shorts;
    for (int i = 0; i < 20000; ++i)
        shorts.emplace_back(std::string(60, 'x'));
    const Value document = object_of({{"plain", plain}, {"escaped", escaped}, {"shorts", shorts}});

    const std::string formatted = format_document(document);
    const std::string start = "{\n  \"plain\": \"" + plain + "\",\n  \"escaped\": \"";
    EXPECT_EQ(formatted.substr(0, start.size()), start);
    // The quotes are part of the search, so the escaped string must be found whole, with nothing
    // lost or doubled between two pieces.
    EXPECT_NE(formatted.find("\"" + repeated("ab\\u00e9\\t\\ud83d\\ude00", 40000) + "\""),
              std::string::npos);
    EXPECT_EQ(test::rewrite(formatted), formatted);

    const vardel::test::TempFolder folder;
    const std::string path = (folder.path() / "document.json").string();
    EXPECT_EQ(with_stdout_at(path.c_str(), [&] { write_document(Document(document)); }), "");
    std::ifstream file(path, std::ios::binary);
    // The streamed file must equal the text formatted in memory, byte for byte, plus the closing
    // line feed.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), formatted + "\n");

    // A write that fails midway is the same failure as one that fails at once.
    if (::access("/dev/full", W_OK) == 0) {
        // The document is far larger than the one in the earlier test with this device, yet the
        // message must be the same.
        EXPECT_EQ(with_stdout_at("/dev/full", [&] { write_document(Document(document)); }),
                  "cannot write standard output: No space left on device");
    }
}

}  // namespace
}  // namespace vardel::json
