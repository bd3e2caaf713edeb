/*
 * Checks what the JSON reader accepts, what it refuses and where it says a failure lies. Text goes
 * in through parse_document, or through rewrite, which also prints the result and turns a Failure
 * into text beginning with "failure: ", so that accepted and refused inputs can both be compared
 * as strings. Files and named pipes go through read_document, and their values are compared with
 * those parsed from the same text in memory. Positions in failures are a line and a column, both
 * counted from one, the column in bytes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "json_test_support.hpp"
#include "tests/support/failure_of.hpp"
#include "tests/support/temp_folder.hpp"

namespace vardel::json {
namespace {

using test::nested;
using test::rewrite;
using namespace std::literals;

struct Case {
    std::string_view input;
    std::string_view output;
};

TEST(JsonReader, NumbersKeepTheirKindAndExactValue) {
    // A 7 followed by 399 threes: 400 digits, far beyond what a double can hold.
    const std::string digits400 = std::string(399, '3').insert(0, 1, '7');
    // A number without fraction or exponent is an integer and keeps its digits, though -0 becomes
    // 0. The others become doubles: -0.0 keeps its sign, too large a value turns into an infinity
    // and too small a one into zero. For example, 0.001e312 is 1e309, above the largest double,
    // about 1.8e308, and 1000e-327 is 1e-324, less than half of the smallest, about 4.9e-324, so
    // it rounds to zero.
    const Case cases[] = {
        {"0", "0"},
        {"-0", "0"},
        {"123456789012345678901234567890", "123456789012345678901234567890"},
        {"-123456789012345678901234567890", "-123456789012345678901234567890"},
        {"18446744073709551616", "18446744073709551616"},
        {"1.0e3", "1000.0"},
        {"1E2", "100.0"},
        {"2.5", "2.5"},
        {"-0.0", "-0.0"},
        {"0.1", "0.1"},
        {"1e400", "Infinity"},
        {"-1e400", "-Infinity"},
        {"0e400", "0.0"},
        {"-0e400", "-0.0"},
        {"1e-400", "0.0"},
        {"-1e-400", "-0.0"},
        // Beyond the double range by the place of the first significant digit, not the exponent.
        {"0.001e312", "Infinity"},
        {"1000e-327", "0.0"},
        {"0.0001e-320", "0.0"},
        {"1e0000000000000000000000400", "Infinity"},
        {"1e-99999999999999999999999999999", "0.0"},
        {"4.9e-324", "5e-324"},
        {"1.7976931348623158e308", "1.7976931348623157e+308"},
        {"1.5e308", "1.5e+308"},
        {"1e+2", "100.0"},
        {"NaN", "NaN"},
        {"Infinity", "Infinity"},
        {"-Infinity", "-Infinity"},
        {"[1e400, 12345678901234567890123, 1e-2]",
         "[\n  Infinity,\n  12345678901234567890123,\n  0.01\n]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rewrite(c.input), c.output) << c.input;

    // Length alone does not make an integer overflow: the 400 digits come back unchanged, also
    // beside a double that is out of range. With ".5" appended the same digits are a double, and
    // so Infinity.
    EXPECT_EQ(rewrite(digits400), digits400);
    EXPECT_EQ(rewrite("-" + digits400), "-" + digits400);
    EXPECT_EQ(rewrite("[" + digits400 + ", 1e999]"), "[\n  " + digits400 + ",\n  Infinity\n]");
    EXPECT_EQ(rewrite(digits400 + ".5"), "Infinity");
}

TEST(JsonReader, IntegersAndFloatsAreDistinctKinds) {
    EXPECT_EQ(parse_document("1", "t").kind(), Kind::integer);
    EXPECT_EQ(parse_document("1.0", "t").kind(), Kind::floating);
    EXPECT_EQ(parse_document("1e0", "t").kind(), Kind::floating);
    EXPECT_TRUE(std::isnan(parse_document("NaN", "t").as_double()));
    // A 1 followed by 400 zeros, compared as a number and not by its printed text.
    const std::string big = std::string(400, '0').insert(0, 1, '1');
    EXPECT_EQ(parse_document(big, "t").as_integer(), mpz_class(big, 10));
}

TEST(JsonReader, StringEscapesAreDecoded) {
    // The raw strings hand the escapes to the reader undecoded. The expected NUL is given with its
    // length, since a string_view made from a plain literal would end before it.
    const Case cases[] = {
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\uD834\uDD1E")", "\xF0\x9D\x84\x9E"},
        {R"("\u00e9\u00E9")", "\xC3\xA9\xC3\xA9"},
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("\u0000")", std::string_view("\0", 1)},
        {"\"\xC3\xA9\"", "\xC3\xA9"},
        {R"("")", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_document(c.input, "t").as_string(), c.output) << c.input;
}

TEST(JsonReader, RepeatedKeyKeepsFirstPositionAndLastValue) {
    EXPECT_EQ(rewrite(R"({"a": 1, "b": 2, "a": {"x": 3}, "c": 4, "b": [], "a": 5})"),
              "{\n  \"a\": 5,\n  \"b\": [],\n  \"c\": 4\n}");
    // Beyond the size where objects switch to the hash index.
    std::string text = "{";
    // Forty distinct keys, then "k3" once more: the size must stay 40, with "k3" still at position
    // 3 and "k40" never appearing.
    for (int i = 0; i < 40; ++i)
        text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    text += "\"k3\": \"last\"}";
    const Value document = parse_document(text, "t");
    const Object& object = document.as_object();
    ASSERT_EQ(object.size(), 40u);
    EXPECT_EQ(object.begin()[3].key, Key("k3"));
    EXPECT_EQ(object.begin()[3].value.as_string(), "last");
    EXPECT_EQ(object.begin()[39].key, Key("k39"));
}

TEST(JsonReader, RefusesTextOutsideTheAcceptedGrammar) {
    // These must fail as a whole: near-misses of the accepted words NaN, Infinity and -Infinity, a
    // byte-order mark, comments, trailing commas, raw control characters and text after the root.
    // Malformed numbers are also paired with 1e400, because a number out of range is read in
    // another way, which must not let its neighbours through.
    const std::string_view refused[] = {
        "Inf",
        "-Inf",
        "-NaN",
        "nan",
        "infinity",
        "+Infinity",
        "NAN",
        "[Inf]",
        "[-NaN]",
        "{\"a\": nan}",
        "\xEF\xBB\xBF{}",
        "{} x",
        "{}{}",
        "1 2",
        "[1,]",
        "{\"a\": 1,}",
        "// c\n{}",
        "/* c */ {}",
        "01",
        "1.",
        ".5",
        "+1",
        "'a'",
        "\"a\tb\"",
        "\"\\x\"",
        "\"\\ud800\"",
        "\"\xFF\"",
        "\"\xC3\"",
        "",
        "   ",
        // Malformed numbers beside one too big for a double.
        "[1e400e5]",
        "[1e400.5]",
        "[1.e400]",
        "[--1e400]",
        "[1e400, --1e400]",
        "[1e400, 0001e400]",
        "[1e400, 1e400e5]",
        "[1e400, 1e+]",
        "[1e400, 1.]",
        "[1e400, -]",
        "[1.5-1e400]",
        "[1e400--1e400]",
        "[-0001e400]",
        "{1: 2}",
        "[1] \x00"sv,
        "tru",
        "[\"a\"",
        "{\"a\" 1}",
    };
    for (std::string_view text : refused)
        EXPECT_TRUE(rewrite(text).starts_with("failure: test.json:"))
            << text << " -> " << rewrite(text);

    // A run of number characters that no JSON number matches, long enough to look too big.
    const std::string malformed = std::string(300, '1').insert(0, 1, ' ').insert(0, "[1e400,") +
                                  "-" + std::string(300, '2') + "]";
    // The text is an array of 1e400 and one run of 300 ones, a minus sign and 300 twos.
    EXPECT_TRUE(rewrite(malformed).starts_with("failure: test.json:1:")) << rewrite(malformed);
}

TEST(JsonReader, RefusalsNameOriginLineAndColumn) {
    // Lines and columns count from one. In the first case the third line is two spaces, "b", a
    // colon, a space and x, which puts x in column 8. A cut-off character is reported at its first
    // byte, so E2 82 followed by NUL is invalid UTF-8 at column 3, not a NUL byte at column 5. The
    // byte-order mark is refused without a position.
    const Case cases[] = {
        {"{\n  \"a\": 1,\n  \"b\": x\n}", "failure: net.json:3:8: Invalid value."},
        {"[1,\n2,\n]", "failure: net.json:3:1: Invalid value."},
        {"\xEF\xBB\xBF{}", "failure: net.json: begins with a byte-order mark"},
        {"{}\n\n  x",
         "failure: net.json:3:3: The document root must not be followed by other values."},
        {"[\n\"a\0\"]"sv, "failure: net.json:2:3: NUL byte"},
        {"\n[Inf]", "failure: net.json:2:2: invalid value Inf"},
        {"[\"ok\",\n \"a\xFF\"]", "failure: net.json:2:4: invalid UTF-8"},
        // The first bad byte is the one named, whichever kind comes later.
        {"[\"\xFF\",\n\"\0\"]"sv, "failure: net.json:1:3: invalid UTF-8"},
        {"[\"\xE2\x82\0\xFF\"]"sv, "failure: net.json:1:3: invalid UTF-8"},
        {"[\"\0\xFF\"]"sv, "failure: net.json:1:3: NUL byte"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rewrite(c.input, "net.json"), c.output) << c.input;
}

// The bytes are checked a piece at a time: a character or a bad byte across the border of two
// pieces (every megabyte) is read as in one piece.
TEST(JsonReader, ChecksBytesAcrossPieces) {
    const std::string euro = "\xE2\x82\xAC";
    for (std::size_t shift = 0; shift < 4; ++shift) {
        // The prefix is 2^20 - shift bytes long, so the three-byte character after it starts shift
        // bytes ahead of the border. At 0 it lies wholly behind the border, at 1 and 2 it is
        // split, and at 3 it ends exactly there.
        const std::string before = "[\"" + std::string((std::size_t{1} << 20) - 2 - shift, 'a');
        const std::string column = std::to_string(before.size() + 1);
        EXPECT_FALSE(rewrite(before + euro + "\"]").starts_with("failure")) << shift;
        // Two of the three bytes followed by a quote: the failure names the column of the first
        // byte, even when the second lies in the next piece.
        EXPECT_EQ(rewrite(before + "\xE2\x82\"]"),
                  "failure: test.json:1:" + column + ": invalid UTF-8")
            << shift;
        // The character is whole here and the NUL comes after its three bytes, hence column size +
        // 4. The length is passed because the literal begins with a NUL.
        EXPECT_EQ(rewrite(before + euro + std::string("\0\"]", 3)),
                  "failure: test.json:1:" + std::to_string(before.size() + 4) + ": NUL byte")
            << shift;
    }
}

TEST(JsonReader, RefusesBytesThatAreNotUtf8) {
    // Stray and missing continuation bytes, overlong forms, encoded surrogates, code points above
    // U+10FFFF and bytes that cannot begin a character.
    const std::string_view malformed[] = {
        "\xFF",
        "\x80",
        "\xC3",
        "\xC0\x80",  // overlong NUL
        "\xC1\xBF",
        "\xE0\x9F\xBF",
        "\xE2\x82",
        "\xE2\x28\xA1",
        "\xED\xA0\x80",
        "\xED\xBF\xBF",
        "\xF0\x8F\xBF\xBF",
        "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80",
        "\xF8\x88\x80\x80\x80",
    };
    for (std::string_view bytes : malformed) {
        // At every offset within the reader's eight-byte words, after plain ASCII.
        for (std::size_t before = 0; before < 10; ++before) {
            std::string text(1, '"');
            text.append(before, 'a').append(bytes).append(1, '"');
            std::string expected("failure: test.json:1:");
            // The opening quote is column 1 and the padding follows it, so the bad sequence starts
            // at column before + 2.
            expected.append(std::to_string(before + 2)).append(": invalid UTF-8");
            EXPECT_EQ(rewrite(text), expected) << text;
        }
    }
}

TEST(JsonReader, NestingIsCappedWithoutExhaustingTheStack) {
    // Exactly MAX_DEPTH levels are still accepted, for arrays and, below, for objects.
    EXPECT_EQ(parse_document(nested(MAX_DEPTH), "t").kind(), Kind::array);
    std::string objects;
    for (std::size_t i = 0; i < MAX_DEPTH; ++i)
        objects += "{\"k\":";
    objects.append("1").append(MAX_DEPTH, '}');
    EXPECT_EQ(parse_document(objects, "t").kind(), Kind::object);

    const std::string refusal = "nesting deeper than " + std::to_string(MAX_DEPTH) + " levels";
    EXPECT_EQ(rewrite(nested(MAX_DEPTH + 1)),
              "failure: test.json:1:" + std::to_string(MAX_DEPTH + 1) + ": " + refusal);
    EXPECT_NE(rewrite(nested(100000)).find(refusal), std::string::npos);
    // Here the brackets are not closed either. The test asks for a failure on the first line and
    // leaves open which one.
    EXPECT_NE(rewrite(std::string(100000, '[')).find("failure: test.json:1:"), std::string::npos);
}

TEST(JsonReader, DeepestDocumentIsWrittenAndDropped) {
    const std::string text = rewrite(nested(MAX_DEPTH));
    // The innermost array prints as [] on one line, while each of the MAX_DEPTH - 1 around it adds
    // a line feed after its opening and one before its closing bracket. Three levels give 2 * 2 =
    // 4.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 * (MAX_DEPTH - 1));
    const std::string innermost = std::string(2 * (MAX_DEPTH - 1), ' ').insert(0, 1, '\n') + "[]\n";
    EXPECT_EQ(text.find(innermost), (text.size() - innermost.size()) / 2)
        << "innermost in the middle";
}

/// A JSON array of `count` distinct strings of 100 characters.
std::string long_array(std::size_t count) {
    std::string text = "[";
    // An element takes 102 bytes with its quotes and 2 more for the separator, so 40000 of them
    // make about 4.2 MB and 5000 about 520 kB.
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += ", ";
        text += '"';
        text += std::to_string(i);
        text.append(100 - std::to_string(i).size(), 'x');
        text += '"';
    }
    return text + "]";
}

TEST(JsonReader, ReadsLargeFilesAndPipesWhole) {
    // Beyond the sizes where the text is mapped in huge pages.
    const std::string large = long_array(40000);
    const vardel::test::TempFolder folder;
    EXPECT_EQ(read_document(folder.write("large.json", large)).root(), parse_document(large, "t"));

    // A pipe tells nothing of its size: the text grows as it comes.
    const std::string fifo = (folder.path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string piped = long_array(5000);
    // Opening a FIFO for writing waits until a reader opens it, so the writing needs its own
    // thread and the join must come after the read.
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << piped; });
    // The document is a temporary that ends with this statement; the value taken from it is used
    // afterwards.
    const Value document = read_document(fifo).root();
    writer.join();
    ASSERT_EQ(document.as_array().size(), 5000u);
    EXPECT_EQ(document, parse_document(piped, "t"));
}

TEST(JsonReader, MappedFilesEndingOnAPageBoundaryReadWhole) {
    // A mapped file is followed by zero bytes even when it fills its last page: the reader looks
    // one byte past a number or a word at the very end.
    const vardel::test::TempFolder folder;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // The lengths are chosen to fill whole pages: 2 + (page - 4) + 2 here, and 2 + (page - 6) + 2
    // + 2 with the two-character escape below. The number ends on the second page boundary, the
    // other texts on the first.
    const std::string string_at_end = "[\"" + std::string(page - 4, 'a') + "\"]";
    const std::string escape_at_end = "[\"" + std::string(page - 6, 'a') + "\\n\"]";
    const std::string number_at_end = std::string(2 * page - 2, ' ') + "12";
    const std::string word_at_end = std::string(page - 4, ' ') + "true";
    for (const std::string& text : {string_at_end, escape_at_end, number_at_end, word_at_end}) {
        // Guards the arithmetic above: a text that missed the boundary would pass without testing
        // anything.
        ASSERT_EQ(text.size() % page, 0u);
        EXPECT_EQ(read_document(folder.write("page.json", text)).root(), parse_document(text, "t"));
    }
    // Checked by content as well, since the escape next to the page end shortens the string by one
    // byte when decoded.
    EXPECT_EQ(
        read_document(folder.write("page.json", escape_at_end)).root().as_array()[0].as_string(),
        std::string(page - 6, 'a') + "\n");
}

TEST(JsonReader, ReadsWholeFilesAndNamesThePathOnFailure) {
    const vardel::test::TempFolder folder;
    const std::string good = folder.write("good.json", "\n{\"a\": [1, 2.5, \"\\/\"]}\n");
    EXPECT_EQ(format_document(read_document(good)),
              "{\n  \"a\": [\n    1,\n    2.5,\n    \"/\"\n  ]\n}");

    const std::string bad = folder.write("bad.json", "{\"a\": [1,, 2]}");
    const auto failure_of = [](const std::string& path) {
        return vardel::test::failure_of([&] { read_document(path); });
    };
    // The second comma is the tenth byte of the line, where a value was expected.
    EXPECT_EQ(failure_of(bad), bad + ":1:10: Invalid value.");
    EXPECT_EQ(failure_of("/nonexistent/genesis.json"),
              "/nonexistent/genesis.json: cannot open: No such file or directory");
    // A directory exists but cannot be read as a file, so it gets a message of its own, different
    // from that of a missing path.
    const std::string directory = folder.path().string();
    EXPECT_EQ(failure_of(directory), directory + ": cannot read: is a directory");
}

TEST(JsonReader, FailuresAfterDecodedEscapesKeepTheirPosition) {
    // Strings are decoded in place: an escaped line feed must not count as a line, neither in a
    // file, nor in a pipe, nor in text, nor where a number too big for the reader is retried.
    const std::string text = "{\"a\": \"x\\ny\\u00e9\",\n \"b\": [1,, 2]}";
    const std::string big = "[\"p\\nq\", " + std::string(400, '9') + ",\n nul]";
    const vardel::test::TempFolder folder;
    for (const auto& bad : {std::pair{text, ":2:10: "sv}, std::pair{big, ":2:5: "sv}}) {
        // Named, not bound: clang 14 cannot capture a structured binding in a lambda.
        const std::string& input = bad.first;
        const std::string_view position = bad.second;
        const std::string path = folder.write("bad.json", input);
        EXPECT_EQ(vardel::test::failure_of([&] {
                      read_document(path);
                  }).substr(path.size(), position.size()),
                  position)
            << input;
        // The origin "t" is one character long, so the position starts at index 1. For files and
        // pipes it starts after the path.
        EXPECT_EQ(vardel::test::failure_of([&] {
                      parse_document(input, "t");
                  }).substr(1, position.size()),
                  position)
            << input;
        const std::string fifo = (folder.path() / "fifo").string();
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << input; });
        const std::string message = vardel::test::failure_of([&] { read_document(fifo); });
        writer.join();
        EXPECT_EQ(message.substr(fifo.size(), position.size()), position) << input;
        // The next round creates a pipe under the same name, and mkfifo fails on a path that
        // exists.
        std::filesystem::remove(fifo);
    }
}

TEST(JsonReader, ValuesCopiedOutOfADocumentOutliveIt) {
    const vardel::test::TempFolder folder;
    const std::string path =
        folder.write("doc.json", R"({"alloc": {"0xAbC": {"balance": "0x10"}}, "n": -0, "big": )" +
                                     std::string(300, '7') + "}");
    Value copy;
    {
        Document document = read_document(path);
        // The values must survive the move of their document too: the copy is taken from the new
        // owner, and before "late" is added.
        Document moved = std::move(document);
        copy = moved.root();
        moved.root().as_object().set("late", "set after reading");
        // Printing, parsing and printing again must give the same text, also with a member that
        // did not come from the file.
        EXPECT_EQ(format_document(moved),
                  format_document(parse_document(format_document(moved), "t")));
    }
    const Object& alloc = copy.as_object().find("alloc")->as_object();
    EXPECT_EQ(alloc.begin()->key.text(), "0xAbC");
    EXPECT_EQ(alloc.begin()->value.as_object().find("balance")->as_string(), "0x10");
    // The -0 of the text is an integer, so it reads as plain 0.
    EXPECT_EQ(copy.as_object().find("n")->as_integer(), 0);
    EXPECT_EQ(copy.as_object().find("big")->integer_text(), std::string(300, '7'));
}

}  // namespace
}  // namespace vardel::json
