/*
 * Checks how YAML text becomes a tree of typed nodes, which inputs are refused and with what exact
 * text, and how documents are looked up and loaded from disk. Most tests are tables run through a
 * loop: each input is parsed, the result or the caught Failure is turned into a string, and that
 * string is compared whole, so one odd row is reported without stopping the others. Text parsed
 * through parse_yaml reports its origin as test.yaml, while the file tests write into a temporary
 * folder and expect the real path instead. Positions in messages are line and column counted from
 * one, with a column for each character rather than each byte. The later tests cover shared and
 * self-containing nodes, the nesting limit and lookups by key.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "config_test_support.hpp"
#include "core/failure.hpp"
#include "tests/support/temp_folder.hpp"

namespace vardel::config::test {
namespace {

// A row holds one value and the text expected once it is parsed as the value of key v.
struct TypingCase {
    const char* yaml;  ///< the value of key v
    // The kind, a space and then the value; a collection shows its number of entries, so [1, a] is
    // "seq 2" and {a: 1} is "map 1".
    const char* typed;
};

// Parses every row as a one-key mapping. A refused value becomes "failure: ..." text instead of
// ending the loop, so the mismatch shows the reason and the remaining rows still run.
void expect_typing(const TypingCase* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // The value starts on the same line as its key, so a block scalar row brings its own line
        // break and indent: "|\n  16\n" is read as v: | with an indented 16 below it.
        const std::string yaml = std::string("v: ") + cases[i].yaml + "\n";
        std::string got;
        try {
            // The parsed document is a temporary that ends with this statement, so text is kept
            // here and not a reference to one of its nodes.
            got = typed(value_of(parse_yaml(yaml)));
        } catch (const Failure& e) {
            // The prefix keeps a refusal from matching a row by chance, since the expected texts
            // begin with a kind.
            got = std::string("failure: ") + e.what();
        }
        EXPECT_EQ(got, cases[i].typed) << yaml;
    }
}

TEST(ConfigTyping, Integers) {
    // Leading zeros stay decimal (007 is 7); octal needs 0o, and 0x4268 is 4*4096 + 2*256 + 6*16 +
    // 8 = 17000. Values past 64 bits keep every digit. Text that misses the integer form, such as
    // an upper-case 0X, a bare 0x or digits with underscores, stays a string and is no error.
    // Quoted and block scalars are text whatever they contain; | keeps the final line break and >-
    // drops it.
    static const TypingCase CASES[] = {
        {"16", "int 16"},
        {"-12", "int -12"},
        {"+12", "int 12"},
        {"007", "int 7"},
        {"0x10", "int 16"},
        {"0x4268", "int 17000"},
        {"0xAbC", "int 2748"},
        {"0o17", "int 15"},
        {"123456789012345678901234567890", "int 123456789012345678901234567890"},
        {"0xffffffffffffffffffffffffffffffffff", "int 87112285931760246646623899502532662132735"},
        {"-0x10", "str -0x10"},  // the core schema gives hex and octal no sign
        {"0X10", "str 0X10"},
        {"0x", "str 0x"},
        {"0o8", "str 0o8"},
        {"0b101", "str 0b101"},
        {"1_000", "str 1_000"},
        {"'16'", "str 16"},
        {"\"0x10\"", "str 0x10"},
        {"|\n  16\n", "str 16\n"},
        {">-\n  16\n", "str 16"},
    };
    // The count comes from the array itself, so rows can be added without touching a number
    // elsewhere.
    expect_typing(CASES, std::size(CASES));
}

TEST(ConfigTyping, Floats) {
    // An exponent too large gives infinity and one too small gives zero; neither is refused.
    // Infinity takes a sign but .nan does not, so -.nan is text, and so is .Nan, because the
    // accepted spellings are .nan, .NaN and .NAN. A point or an exponent alone makes no number:
    // "." and "e5" stay text.
    static const TypingCase CASES[] = {
        {"1.5", "float 1.5"},    {"1.", "float 1"},
        {".5", "float 0.5"},     {"-2.5E-3", "float -0.0025"},
        {"+1e+2", "float 100"},  {"1e3", "float 1000"},
        {"1e400", "float inf"},  {"-1e400", "float -inf"},
        {"1e-400", "float 0"},   {".inf", "float inf"},
        {".Inf", "float inf"},   {"+.INF", "float inf"},
        {"-.inf", "float -inf"}, {".nan", "float nan"},
        {".NaN", "float nan"},   {".NAN", "float nan"},
        {"-.nan", "str -.nan"},  {".Nan", "str .Nan"},
        {"inf", "str inf"},      {"1.2.3", "str 1.2.3"},
        {"e5", "str e5"},        {"1e", "str 1e"},
        {".", "str ."},          {"'1.5'", "str 1.5"},
    };
    expect_typing(CASES, std::size(CASES));
}

TEST(ConfigTyping, NullsBooleansAndText) {
    // Null, true and false are known in lower case, capitalised and upper case only; nULL and tRUE
    // are text. The words yes and on are text as well, as YAML 1.2 has it, and << is an ordinary
    // string. An empty plain value is null, while '' is an empty string.
    static const TypingCase CASES[] = {
        {"", "null"},
        {"~", "null"},
        {"null", "null"},
        {"Null", "null"},
        {"NULL", "null"},
        {"nULL", "str nULL"},
        {"''", "str "},
        {"'null'", "str null"},
        {"true", "bool true"},
        {"True", "bool true"},
        {"TRUE", "bool true"},
        {"false", "bool false"},
        {"False", "bool false"},
        {"FALSE", "bool false"},
        {"tRUE", "str tRUE"},
        {"yes", "str yes"},
        {"on", "str on"},
        {"\"true\"", "str true"},
        {"1000ETH", "str 1000ETH"},
        {"m/44'/60'/0'/0/0", "str m/44'/60'/0'/0/0"},
        {"<<", "str <<"},
        {"\"tab\\there\"", "str tab\there"},
        {"[1, a]", "seq 2"},
        {"{a: 1}", "map 1"},
    };
    expect_typing(CASES, std::size(CASES));
}

TEST(ConfigTyping, StandardTags) {
    // A tag overrides the type the spelling would give: !!int reads even quoted text as an
    // integer, and !!str keeps ~ as the text "~". With no value after it, !!str gives an empty
    // string where an untagged value would be null. A lone ! makes a scalar a string but leaves a
    // sequence a sequence. The long form !<tag:yaml.org,2002:int> means the same as !!int.
    static const TypingCase CASES[] = {
        {"!!str 123", "str 123"},
        {"!!str null", "str null"},
        {"!!str ~", "str ~"},
        {"!!str", "str "},
        {"! 12", "str 12"},
        {"!!int \"12\"", "int 12"},
        {"!!int '0x10'", "int 16"},
        {"!!int 0o10", "int 8"},
        {"!!float 1", "float 1"},
        {"!!float '2.5'", "float 2.5"},
        {"!!float .nan", "float nan"},
        {"!!bool 'true'", "bool true"},
        {"!!null ''", "null"},
        {"!!null", "null"},
        {"!<tag:yaml.org,2002:int> 5", "int 5"},
        {"!!map {a: 1}", "map 1"},
        {"!!seq [1]", "seq 1"},
        {"! [1]", "seq 1"},
        {"&anchor !!int 5", "int 5"},
    };
    expect_typing(CASES, std::size(CASES));
}

TEST(ConfigTyping, TagHandleDeclaredByDirective) {
    // The directive makes !y! stand for the standard prefix, so !y!int expands to the same tag as
    // !!int. This only passes when tags are compared after expansion, not as they are written.
    const Document document =
        Document::parse("%TAG !y! tag:yaml.org,2002:\n---\nv: !y!int 7\n", "t");
    EXPECT_EQ(typed(value_of(document)), "int 7");
}

struct FailureCase {
    const char* yaml;
    // The whole text expected, origin and position included. The test of tabs also uses this field
    // for the outline of a document that loads.
    const char* message;
};

// failure_of gives "no failure" when nothing is thrown, so an input that is wrongly accepted shows
// up as a plain mismatch.
void expect_failures(const FailureCase* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(failure_of([&] { parse_yaml(cases[i].yaml); }), cases[i].message)
            << cases[i].yaml;
}

TEST(ConfigTags, UnfitOrUnknownTagsFailAtTheirPosition) {
    // An unsupported tag is reported where the tag itself stands, but a value that does not fit is
    // reported where its node begins, anchor included. So "v: &a !foo x" would point at column 7,
    // while "v: &a !!int '12a'" points at column 4. A leading byte order mark takes no column and
    // a two-byte letter takes one, which puts the tag of the row starting with those bytes at
    // column 7.
    static const FailureCase CASES[] = {
        {"a: 1\nv: !!timestamp 2001-12-14\n", "test.yaml:2:4: unsupported tag !!timestamp"},
        {"v: !!binary aGVsbG8=\n", "test.yaml:1:4: unsupported tag !!binary"},
        {"v: !!set {a: ~}\n", "test.yaml:1:4: unsupported tag !!set"},
        {"v: !!omap [a: 1]\n", "test.yaml:1:4: unsupported tag !!omap"},
        {"v: !foo x\n", "test.yaml:1:4: unsupported tag !foo"},
        {"v:\n  - &a !foo [1]\n", "test.yaml:2:8: unsupported tag !foo"},
        {"v: !<tag:example.com,2000:x> 1\n",
         "test.yaml:1:4: unsupported tag !<tag:example.com,2000:x>"},
        {"v: &a # the tag is on the next line\n  !foo x\n", "test.yaml:2:3: unsupported tag !foo"},
        {"\xef\xbb\xbf\xc3\xa9: &a !foo x\n", "test.yaml:1:7: unsupported tag !foo"},
        {"v: !!int abc\n", "test.yaml:1:4: the value does not fit its tag !!int"},
        {"v: !!int 1.5\n", "test.yaml:1:4: the value does not fit its tag !!int"},
        {"v: !!int -0x10\n", "test.yaml:1:4: the value does not fit its tag !!int"},
        {"v: !!float 0x10\n", "test.yaml:1:4: the value does not fit its tag !!float"},
        {"v: !!bool yes\n", "test.yaml:1:4: the value does not fit its tag !!bool"},
        {"v: !!null 0\n", "test.yaml:1:4: the value does not fit its tag !!null"},
        {"v: &a !!int '12a'\n", "test.yaml:1:4: the value does not fit its tag !!int"},
        {"v: !!map [1]\n", "test.yaml:1:4: tag !!map does not fit a sequence"},
        {"v: !!seq x\n", "test.yaml:1:4: tag !!seq does not fit a scalar"},
        {"v: !!str {a: 1}\n", "test.yaml:1:4: tag !!str does not fit a mapping"},
    };
    expect_failures(CASES, std::size(CASES));
}

TEST(ConfigTags, UnfitValueIsNotEchoed) {
    // A phrase typed under the wrong tag could be a secret, so the message gives the position and
    // the tag but none of the value. The value's tag starts after the ten characters of "mnemonic:
    // ", at column 11.
    const std::string phrase = "legal winner thank year wave sausage worth useful legal winner";
    const std::string message = failure_of([&] { parse_yaml("mnemonic: !!int " + phrase + "\n"); });
    EXPECT_EQ(message, "test.yaml:1:11: the value does not fit its tag !!int");
    // Looking for single words also catches a message that quotes just a part of the value.
    for (const char* word : {"legal", "winner", "sausage"})
        EXPECT_EQ(message.find(word), std::string::npos) << message;
}

TEST(ConfigDocuments, EmptyStreamIsNull) {
    // Nothing at all, blank lines, a comment, a bare marker and an explicit ~ each give a document
    // whose root is a null node, so root() can be read in every one of these cases.
    for (const char* yaml : {"", "\n\n", "# only a comment\n", "---\n", "--- ~\n"}) {
        const Document document = parse_yaml(yaml);
        EXPECT_EQ(document.root().kind, Kind::null) << yaml;
        // In a mapping, find answers an absent key with a null pointer; at a top level that is no
        // mapping it throws, so a wrong kind of file is not mistaken for a missing setting.
        EXPECT_EQ(failure_of([&] { document.find("chain_id"); }),
                  "test.yaml: cannot look up chain_id: the top level is null, not a mapping")
            << yaml;
    }
}

TEST(ConfigDocuments, MoreThanOneDocumentFailsAtTheSecond) {
    // The position is where the second document starts: its --- marker, or its first content after
    // a "..." line. An empty second document counts too, as the last row shows.
    static const FailureCase CASES[] = {
        {"a: 1\n---\nb: 2\n", "test.yaml:2:1: more than one document"},
        {"--- 1\n--- 2\n", "test.yaml:2:1: more than one document"},
        {"a: 1\n...\nb: 2\n", "test.yaml:3:1: more than one document"},
        {"a: 1\n...\n---\n", "test.yaml:3:1: more than one document"},
    };
    expect_failures(CASES, std::size(CASES));
    // The end marker alone opens no further document, so this input loads as one mapping.
    EXPECT_EQ(typed(parse_yaml("a: 1\n...\n").root()), "map 1");
}

TEST(ConfigDocuments, TopLevelThatIsNoMappingFailsAtLookup) {
    // Parsing and lookup share the lambda, and the message shows that parsing went through and the
    // lookup was refused. need and is_set word it just as find does for an empty document.
    EXPECT_EQ(failure_of([] { parse_yaml("- a\n").need("chain_id"); }),
              "test.yaml: cannot look up chain_id: the top level is a sequence, not a mapping");
    // Described by kind only: a file of nothing but text may be a mnemonic passed by mistake.
    EXPECT_EQ(failure_of([] { parse_yaml("legal winner thank year\n").is_set("chain_id"); }),
              "test.yaml: cannot look up chain_id: the top level is a string, not a mapping");
}

TEST(ConfigDocuments, RepeatedKeysFailAtTheSecondOccurrence) {
    // Keys are compared by value and not by spelling: 16 and 0x10 are one key, as are ~ and null.
    // The message quotes the second spelling and puts text keys in quotes; collections are named
    // by kind alone. For an alias used as a key, the position is that of the alias and not of its
    // anchor. In the last row the inner sequence contains itself, so a comparison that followed
    // every alias would not come to an end.
    static const FailureCase CASES[] = {
        {"a: 1\nb: 2\na: 3\n", "test.yaml:3:1: repeated key \"a\" (first at line 1, column 1)"},
        {"16: a\n0x10: b\n", "test.yaml:2:1: repeated key 0x10 (first at line 1, column 1)"},
        {"1.0: a\n1.00: b\n", "test.yaml:2:1: repeated key 1.00 (first at line 1, column 1)"},
        {"~: a\nnull: b\n", "test.yaml:2:1: repeated key null (first at line 1, column 1)"},
        {"true: a\nTrue: b\n", "test.yaml:2:1: repeated key True (first at line 1, column 1)"},
        {"m:\n  x: 1\n  x: 2\n", "test.yaml:3:3: repeated key \"x\" (first at line 2, column 3)"},
        {"{a: 1, a: 2}\n", "test.yaml:1:8: repeated key \"a\" (first at line 1, column 2)"},
        {"k: &k a\nm: {*k : 1, a: 2}\n",
         "test.yaml:2:13: repeated key \"a\" (first at line 2, column 5)"},
        // Collections are the same key when their structure is, through aliases too.
        {"? [1]\n: a\n? [1]\n: b\n",
         "test.yaml:3:3: repeated key a sequence (first at line 1, column 3)"},
        {"s: &s []\nm: {*s : 1, *s : 2}\n",
         "test.yaml:2:13: repeated key a sequence (first at line 2, column 5)"},
        {"? {a: [1, {b: 2}]}\n: x\n? {a: [1, {b: 2}]}\n: y\n",
         "test.yaml:3:3: repeated key a mapping (first at line 1, column 3)"},
        {"s: &s [&t [*t]]\nm: {? [[*s]] : 1, ? [[*s]] : 2}\n",
         "test.yaml:2:21: repeated key a sequence (first at line 2, column 7)"},
    };
    expect_failures(CASES, std::size(CASES));
}

// Keys that hashed alike by their first word or by their kind alone: many thousands of them
// are still told apart, and a repeat among them found.
TEST(ConfigDocuments, KeysAlikeInShapeAreToldApart) {
    // Two families of keys: integers beyond 64 bits that differ by a factor i in front of the same
    // zeros, and two-item sequences that share their second item.
    std::string integers;
    std::string sequences = "a: &a []\n";
    for (int i = 1; i <= 3000; ++i) {
        integers.append(std::to_string(i)).append("0000000000000000000000: x\n");
        sequences.append("? [").append(std::to_string(i)).append(", *a]\n: x\n");
    }
    EXPECT_EQ(failure_of([&] { parse_yaml(integers); }), "no failure");
    EXPECT_EQ(failure_of([&] { parse_yaml(sequences); }), "no failure");
    EXPECT_EQ(failure_of([&] { parse_yaml(integers + "70000000000000000000000: y\n"); }),
              "test.yaml:3001:1: repeated key 70000000000000000000000 (first at line 7, column "
              "1)");
    EXPECT_EQ(failure_of([&] { parse_yaml(sequences + "? [7, *a]\n: y\n"); }),
              "test.yaml:6002:3: repeated key a sequence (first at line 14, column 3)");
}

// A key nested deeper than a copy may go, through aliases, is refused when its hash is needed.
TEST(ConfigDocuments, KeysNestedDeepThroughAliasesAreRefused) {
    // Each anchor holds a sequence of the one before.
    std::string chain = "l0: &l0 []\n";
    // As written, every line is one level deep; followed through aliases, l1100 reaches more than
    // 1000 levels down.
    for (int i = 1; i <= 1100; ++i) {
        chain.append("l").append(std::to_string(i)).append(": &l").append(std::to_string(i));
        chain.append(" [*l").append(std::to_string(i - 1)).append("]\n");
    }
    // The values load, because storing a reference to an anchored node needs no walk through what
    // it holds.
    EXPECT_EQ(failure_of([&] { parse_yaml(chain); }), "no failure");
    EXPECT_EQ(failure_of([&] { parse_yaml(chain + "m: {*l1100 : 1}\n"); }),
              "test.yaml:1102:5: the key nests deeper than 1000 levels through aliases");
}

// Past a few keys a mapping finds repeats through an index of its keys by value; a repeat of
// the first, a middle and the last key before it, and keys that only look alike, at several
// lengths around the points where that index grows.
TEST(ConfigDocuments, RepeatedKeysOfLongMappingsAreFound) {
    // Builds the text key for an index, such as k0 or k16; the same function builds the mapping
    // and the expected message, so the two agree.
    const auto key = [](std::size_t i) { return std::string(1, 'k').append(std::to_string(i)); };
    for (const std::size_t length : {15UL, 16UL, 17UL, 64UL, 65UL, 300UL, 5000UL}) {
        std::string yaml;
        for (std::size_t i = 0; i < length; ++i)
            yaml.append(key(i)).append(": ").append(std::to_string(i)).append("\n");
        const std::string number = std::to_string(length);
        std::string alike = yaml;
        // For a length of 16 this adds the text '16', the integer 16 and K0. They differ from each
        // other by kind and from k0 by case, so none of them is a repeat.
        alike.append("'").append(number).append("': x\n").append(number).append(": y\nK0: z\n");
        EXPECT_EQ(failure_of([&] { parse_yaml(alike); }), "no failure") << length;
        const std::string line = std::to_string(length + 1);
        for (const std::size_t repeated : {std::size_t{0}, length / 2, length - 1}) {
            std::string repeat = yaml;
            repeat.append(key(repeated)).append(": again\n");
            std::string message = "test.yaml:";
            message.append(line).append(":1: repeated key \"").append(key(repeated));
            message.append("\" (first at line ").append(std::to_string(repeated + 1));
            message.append(", column 1)");
            EXPECT_EQ(failure_of([&] { parse_yaml(repeat); }), message) << length;
        }
        // The same search for integers spelled differently: 2 goes on line length + 1 and 0x2 on
        // line length + 2, and the two must meet although both come after all the text keys.
        std::string integers = yaml;
        integers.append("2: a\n0x2: b\n");
        std::string message = "test.yaml:";
        message.append(std::to_string(length + 2)).append(":1: repeated key 0x2 (first at line ");
        message.append(line).append(", column 1)");
        EXPECT_EQ(failure_of([&] { parse_yaml(integers); }), message) << length;
    }
}

TEST(ConfigDocuments, KeysOfOtherKindOrMappingAreNotRepeats) {
    // Kind is part of a key, so 16 and '16' differ, and so do 1 and 1.0, even inside a sequence.
    // 0.0 and -0.0 are separate keys although they compare equal as numbers, so a plain == on
    // floats would break this. Each mapping has its own set of keys, so x may appear in both a and
    // b.
    for (const char* yaml : {"16: a\n'16': b\n", "a: {x: 1}\nb: {x: 1}\n", "1: a\n1.0: b\n",
                             "? [1]\n: a\n? [1, 1]\n: b\n", "? [1]\n: a\n? ['1']\n: b\n",
                             "? {a: 1, b: 2}\n: x\n? {a: 1, b: 3}\n: y\n", "0.0: a\n-0.0: b\n"}) {
        EXPECT_EQ(failure_of([&] { parse_yaml(yaml); }), "no failure") << yaml;
    }
}

TEST(ConfigDocuments, MalformedYamlFailsWithOneLinePosition) {
    static const struct {
        const char* yaml;
        // The start of the message up to the colon and space after the column. The wording behind
        // it is left open here, since it is not what these rows pin down.
        const char* position;
    } CASES[] = {
        {"a: [1, 2\nb: 3\n", "test.yaml:2:2: "},
        {"a: 1\n  b: 2\n", "test.yaml:2:4: "},
        {"a: \"\\q\"\n", "test.yaml:1:5: "},
        {"a: b: c\n", "test.yaml:1:5: "},
        {"- a\n- b\nc: d\n", "test.yaml:3:1: "},
        {"a: *\n", "test.yaml:1:5: "},
        {"a: !x!y z\n", "test.yaml:1:4: "},
        {"...\n", "test.yaml:1:1: "},  // the parser wants a document before a document end
        {"%FOO bar\n---\nv: 1\n", "test.yaml:1:5: "},  // and knows no reserved directive
        {"%YAML 1.3\n---\nv: 1\n", "test.yaml:1:1: "},
        {"%YAML 1.2\n%YAML 1.2\n---\nv: 1\n", "test.yaml:2:1: "},
        {"v: &a.b 1\n", "test.yaml:1:6: "},  // anchors of letters, digits, '_' and '-' only
    };
    for (const auto& c : CASES) {
        // The capture has to begin before the parse and be collected before the next round starts
        // one, as only one may be active at a time. It proves that the error reaches the caller
        // alone and is not printed as well.
        testing::internal::CaptureStderr();
        const std::string message = failure_of([&] { parse_yaml(c.yaml); });
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.yaml;
        EXPECT_TRUE(message.starts_with(c.position)) << c.yaml << " gave " << message;
        // A message that ended right after its position would pass the prefix check, so some
        // explanation is required behind it.
        EXPECT_GT(message.size(), std::string_view(c.position).size()) << c.yaml;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

// libyaml reads the 1.1 and 1.2 directives alike and never writes to stderr. A 1.1 file means
// other types (010 is eight, yes is true), which this reader does not give: it is refused.
TEST(ConfigDocuments, VersionDirectiveIsYaml12Only) {
    testing::internal::CaptureStderr();
    // The directive for 1.2 is accepted without a warning, and 0o17 is read as octal, 15.
    const Document document = parse_yaml("%YAML 1.2\n---\nv: 0o17\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(typed(value_of(document)), "int 15");
    for (const char* yaml : {"%YAML 1.1\n---\nv: 010\n", "%YAML 1.1\n---\nv: yes\n"}) {
        EXPECT_EQ(failure_of([&] { parse_yaml(yaml); }),
                  "test.yaml:1:1: %YAML 1.1 is not read: this reader types scalars by YAML 1.2 "
                  "(where 010 is ten and yes is text); write %YAML 1.2 or no directive")
            << yaml;
    }
}

// libyaml ends an anchor or alias name at the first character that is not a letter, a digit,
// '_' or '-'; YAML 1.2 only at a blank, a line break or a flow indicator. Where they differ,
// the file is refused at that character.
TEST(ConfigDocuments, NamesGluedToOtherCharactersAreRefused) {
    // The shared tail for names followed by ':'. The rows below hold just the position and the
    // name, and the loop joins the two.
    const std::string rest =
        " is followed directly by ':', which YAML 1.2 reads as part of the name; names here "
        "hold letters, digits, '_' and '-' and end before a space";
    // The position is that of the character after the name, not of the name itself: in "&k: 6" the
    // colon is at column 3. Anchors and aliases follow the same rule, in block and flow style and
    // behind a tag.
    static const FailureCase CASES[] = {
        {"a:\n  \"0x01\": &b:1000ETH\n", "test.yaml:2:13: the anchor name &b"},
        {"&k: 6\n", "test.yaml:1:3: the anchor name &k"},
        {"a: [&x:1]\n", "test.yaml:1:7: the anchor name &x"},
        {"a: &x 1\nb: {*x: 1}\n", "test.yaml:2:7: the alias name *x"},
        {"a: &x 1\nb:\n  *x: 1\n", "test.yaml:3:5: the alias name *x"},
        {"a: !!str &x:1\n", "test.yaml:1:12: the anchor name &x"},
    };
    for (const auto& c : CASES)
        EXPECT_EQ(failure_of([&] { parse_yaml(c.yaml); }), c.message + rest) << c.yaml;
    EXPECT_EQ(failure_of([] { parse_yaml("a: &x?b\n"); }),
              "test.yaml:1:6: the anchor name &x is followed directly by '?', which YAML 1.2 "
              "reads as part of the name; names here hold letters, digits, '_' and '-' and end "
              "before a space");
    // A comma, a closing bracket or brace, a space, a tab and a line break each end a name
    // properly. An alias used as a key therefore needs a space before its colon.
    for (const char* yaml : {"a: &x 1\nb: [*x, *x]\nc: {*x : 1}\n", "a: &x\n  b: 1\n",
                             "a: &x [1]\nb: {c: *x}\n", "a: &x\tb\n"})
        EXPECT_EQ(failure_of([&] { parse_yaml(yaml); }), "no failure") << yaml;
}

TEST(ConfigDocuments, InvalidUtf8FailsAtItsPosition) {
    // The position is that of the first byte of the bad sequence. In the second row the valid
    // two-byte letter before it counts as one column, which gives 5 and not 6.
    static const FailureCase CASES[] = {
        {"a: \xff\n", "test.yaml:1:4: not valid UTF-8"},
        {"a: b\nc: \xc3\xa9\xc0\xaf\n", "test.yaml:2:5: not valid UTF-8"},  // overlong
        {"a: \xed\xa0\x80\n", "test.yaml:1:4: not valid UTF-8"},            // surrogate
        {"a: \xf4\x90\x80\x80\n", "test.yaml:1:4: not valid UTF-8"},        // beyond U+10FFFF
        {"a: \xe2\x82", "test.yaml:1:4: not valid UTF-8"},                  // cut short
    };
    expect_failures(CASES, std::size(CASES));
    // Valid two-byte and four-byte characters pass through unchanged, so the check is not simply
    // refusing everything beyond ASCII.
    EXPECT_EQ(typed(value_of(parse_yaml("v: \"\xc3\xa9\xf0\x9f\x98\x80\"\n"))),
              "str \xc3\xa9\xf0\x9f\x98\x80");
}

TEST(ConfigDocuments, CharactersOutsideYamlFailAtTheirPosition) {
    using namespace std::string_literals;
    static const FailureCase CASES[] = {
        {"a: \x01\n", "test.yaml:1:4: character U+0001 is not allowed in YAML"},
        {"a: \x7f\n", "test.yaml:1:4: character U+007F is not allowed in YAML"},
        {"a: \xc2\x80\n", "test.yaml:1:4: character U+0080 is not allowed in YAML"},
        {"a: \xef\xbf\xbe\n", "test.yaml:1:4: character U+FFFE is not allowed in YAML"},
        {"a: 1\r\nb: \x1b\n", "test.yaml:2:4: character U+001B is not allowed in YAML"},
        {"a: 1\rb: \x1b\n", "test.yaml:2:4: character U+001B is not allowed in YAML"},
        {"\xef\xbb\xbf"
         "a: \x1b\n",
         "test.yaml:1:4: character U+001B is not allowed in YAML"},
        // Line breaks to the parser, text in YAML 1.2: refused rather than read as breaks.
        {"a: \"x\xc2\x85y\"\n",
         "test.yaml:1:6: character U+0085 is not supported (text in YAML 1.2, a line break to the "
         "parser); write \\N in double quotes"},
        {"# \xe2\x80\xa8\n",
         "test.yaml:1:3: character U+2028 is not supported (text in YAML 1.2, a line break to the "
         "parser); write \\L in double quotes"},
        {"a: b\xe2\x80\xa9"
         "c\n",
         "test.yaml:1:5: character U+2029 is not supported (text in YAML 1.2, a line break to the "
         "parser); write \\P in double quotes"},
    };
    expect_failures(CASES, std::size(CASES));
    // The parser reads the whole length, but a NUL byte is no YAML character anywhere.
    const struct {
        // A std::string built with the s suffix keeps its length, where a plain C string would end
        // at the NUL and hide it from the parser. The tab in the second row counts as one column,
        // so the NUL is at column 6.
        std::string yaml;
        const char* message;
    } NUL_CASES[] = {
        {"a: b\0c\n"s, "test.yaml:1:5: character U+0000 is not allowed in YAML"},
        {"? a:\t\0\n"s, "test.yaml:1:6: character U+0000 is not allowed in YAML"},
        {"\0"s, "test.yaml:1:1: character U+0000 is not allowed in YAML"},
    };
    for (const auto& c : NUL_CASES)
        EXPECT_EQ(failure_of([&] { parse_yaml(c.yaml); }), c.message) << c.yaml;
    // The characters refused above when they stand raw are fine as escapes in double quotes and
    // arrive as the real characters. A raw tab, a byte order mark at the start, CRLF line ends and
    // a four-byte character are accepted as they are.
    const Document allowed =
        parse_yaml("\xef\xbb\xbfv: \"\\0\\x01\ttab\\N\\L\\P\"\r\nw: \xf0\x9f\x98\x80\n");
    EXPECT_EQ(typed(value_of(allowed)),
              "str "s + '\0' + "\x01\ttab\xc2\x85\xe2\x80\xa8\xe2\x80\xa9");
}

// A document as one short line: "{key: value}", "[item]", 'text', numbers and ~.
std::string outline(const Node& node) {
    // The collected entries; still empty means no separator is due yet, which works because the
    // outline of an entry has at least one character. Aliases are followed, so a value that
    // contains itself must not be passed in.
    std::string text;
    switch (node.kind) {
        case Kind::string:
            return "'" + std::string(node.text) + "'";
        case Kind::null:
            return "~";
        case Kind::sequence:
            for (const Node* item : node.items())
                text += (text.empty() ? "" : ", ") + outline(*item);
            return "[" + text + "]";
        case Kind::mapping:
            for (const auto& [key, value] : node.members())
                text += (text.empty() ? "" : ", ") + outline(*key) + ": " + outline(*value);
            return "{" + text + "}";
        default:
            text = typed(node);  // "int 16": the value after the kind
            return text.substr(text.find(' ') + 1);
    }
}

// Fuzzing found these shapes (tabs beside the indicators of explicit keys) crashing a YAML
// parser when it freed its state; each must load or fail with one positioned line.
#define TAB_MESSAGE                                                                              \
    "a tab cannot stand here: the parser wants spaces after an indicator and to indent a block " \
    "scalar; replace the tab by spaces"

TEST(ConfigDocuments, TabsBesideKeyIndicatorsLoadOrFailAtAPosition) {
    // In the rows that load, the explicit key is itself a mapping: "? n:\t>" has the key {n: ''},
    // its value being an empty folded scalar, and no value of its own, hence ~. The rows with
    // TAB_MESSAGE point at the tab itself; the macro is a string literal so that it can join the
    // position before it.
    static const FailureCase CASES[] = {
        {"? a\t:\t> ", "{{'a': ''}: ~}"},
        {"? n:\t>", "{{'n': ''}: ~}"},
        {"? a :\t>", "{{'a': ''}: ~}"},
        {"? \"a\":\t>", "{{'a': ''}: ~}"},
        {"? - a\t:\t|", "{[{'a': ''}]: ~}"},
        {"v:\t-5\n", "{'v': -5}"},
        {"? n:\t:\n", "test.yaml:1:6: mapping values are not allowed in this context"},
        {"b:\n  ? n: \t-\n",
         "test.yaml:2:9: block sequence entries are not allowed in this context"},
        {"? a\t:\t:\n", "test.yaml:1:7: mapping values are not allowed in this context"},
        {"?\n ?:\t?\n", "test.yaml:2:5: mapping keys are not allowed in this context"},
        // YAML 1.2 allows these tabs; the parser wants spaces after '-', '?' and a '?' key's ':',
        // and to indent a block scalar.
        {"? v\n:\t-5\n", "test.yaml:2:2: " TAB_MESSAGE},
        {"\xc3\xa9: 1\n?\tx\n", "test.yaml:2:2: " TAB_MESSAGE},
        {"a: |\n\tx\n", "test.yaml:2:1: " TAB_MESSAGE},
    };
    // Rows may load or fail, so expect_failures does not fit: got holds the outline in one case
    // and the message in the other.
    for (const auto& c : CASES) {
        std::string got;
        try {
            got = outline(parse_yaml(c.yaml).root());
        } catch (const Failure& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.message) << c.yaml;
    }
}

TEST(ConfigAliases, AliasSharesTheAnchoredNode) {
    const Document document = parse_yaml("a: &x {k: [1, 2]}\nb: *x\nc: &s 5\nd: *s\n");
    // These compare addresses and not contents: the alias yields the very node that was anchored,
    // for collections and scalars alike.
    EXPECT_EQ(document.find("a"), document.find("b"));
    EXPECT_EQ(document.find("c"), document.find("d"));
    EXPECT_EQ(typed(*document.find("d")), "int 5");
}

TEST(ConfigAliases, LatestAnchorOfANameWins) {
    // Defining the name again is no error; an alias refers to the latest anchor before it.
    const Document document = parse_yaml("a: &x 1\nb: &x 2\nv: *x\n");
    EXPECT_EQ(typed(value_of(document)), "int 2");
}

TEST(ConfigAliases, UnknownAliasFails) {
    EXPECT_EQ(failure_of([] { parse_yaml("a: 1\nv: *nope\n"); }),
              "test.yaml:2:4: unknown alias *nope");
    // An anchor is known only after it appears.
    EXPECT_EQ(failure_of([] { parse_yaml("v: *x\nb: &x 1\n"); }),
              "test.yaml:1:4: unknown alias *x");
}

TEST(ConfigAliases, SelfContainingValueLoads) {
    const Document document = parse_yaml("v: &x [1, *x]\n");
    const Node& value = value_of(document);
    // Stops the test before the second item is read if the sequence has another size.
    ASSERT_EQ(value.items().size(), 2U);
    // The second item is the address of the sequence itself, so code that walks values through
    // aliases needs its own limit.
    EXPECT_EQ(value.items()[1], &value);
}

TEST(ConfigAliases, ExponentialExpansionCostsNothingAtLoad) {
    // Aliases share nodes, so loading makes no copies; expanding each one would multiply the work
    // from level to level.
    const Document document = parse_yaml(alias_expansion(30));
    EXPECT_EQ(typed(*document.find("a30")), "seq 10");
}

// Reading stops at the collection that opens level MAX_COPY_DEPTH + 1 (the top level is level
// 1), so no tree deeper than a copy may go is ever built, and a million brackets cost nothing.
TEST(ConfigNesting, NestingDeeperThanTheCopyLimitIsRefusedWhileReading) {
    // The top mapping is level 1, so the brackets begin at level 2: MAX_COPY_DEPTH - 1 of them
    // reach the limit exactly, and one more goes past it.
    const auto flow = [](std::size_t depth) {
        return "v: " + std::string(depth, '[') + std::string(depth, ']') + "\n";
    };
    std::string block;
    // Each "- " opens one sequence on the same line, so this text alone uses up all the allowed
    // levels, and a plain x after it still fits.
    for (std::size_t level = 1; level <= MAX_COPY_DEPTH; ++level)
        block += "- ";
    EXPECT_EQ(typed(value_of(parse_yaml(flow(MAX_COPY_DEPTH - 1)))), "seq 1");
    EXPECT_EQ(typed(parse_yaml(block + "x\n").root()), "seq 1");

    // The messages and columns spell out the limit of 1000, so they have to change together with
    // MAX_COPY_DEPTH.
    const std::string refusal = ": nesting deeper than 1000 levels";
    // The bracket that opens level 1001 is the thousandth, at column 3 + 1000 = 1003. A million
    // brackets give the same column, which shows that reading stops there.
    EXPECT_EQ(failure_of([&] { parse_yaml(flow(MAX_COPY_DEPTH)); }), "test.yaml:1:1003" + refusal);
    EXPECT_EQ(failure_of([&] { parse_yaml(flow(1'000'000)); }), "test.yaml:1:1003" + refusal);
    // A thousand dashes with their spaces take 2000 columns, so the dash too many stands at column
    // 2001.
    EXPECT_EQ(failure_of([&] { parse_yaml(block + "- x\n"); }), "test.yaml:1:2001" + refusal);
    std::string mappings;
    for (std::size_t level = 1; level <= MAX_COPY_DEPTH + 1; ++level)
        mappings += std::string(level - 1, ' ') + "k:\n";
    EXPECT_EQ(failure_of([&] { parse_yaml(mappings); }), "test.yaml:1001:1001" + refusal);
}

TEST(ConfigMarks, NodesCarryTheirPositions) {
    const Document document =
        parse_yaml("a: 1\nchain_id:   '17000'\nt: !!int 5\nm:\n  k: [x, {y: z}]\n");
    // A quoted value is placed at its opening quote, after the extra spaces; a tagged value, on
    // the next line, at its tag.
    EXPECT_EQ(document.locate("chain_id", document.need("chain_id")), "test.yaml:2:13: chain_id");
    EXPECT_EQ(document.locate("t", document.need("t")), "test.yaml:3:4: t");
    // need returns a reference and fails on a missing key, so it can be chained here; find would
    // return a pointer.
    const Node& k = *document.need("m").members().at(0).value;
    EXPECT_EQ(document.locate("k", k), "test.yaml:5:6: k");
    // locate prints the name it is given with the node's position: the node here is the mapping
    // that holds y, whose brace is at column 10.
    EXPECT_EQ(document.locate("y", *k.items().at(1)), "test.yaml:5:10: y");
}

TEST(ConfigLookup, FindNeedAndIsSet) {
    const Document document = parse_yaml(
        "chain_id: 17000\nnothing: ~\nempty:\nzero: 0\nno: false\ntext: ''\nChain_Id: 1\n"
        "16: integer key\n");
    EXPECT_EQ(typed(document.need("chain_id")), "int 17000");
    // A null pointer means absent; a key that is there with a null value still has a node.
    EXPECT_EQ(document.find("absent"), nullptr);
    // Lookup is by exact case, so neither chain_id nor Chain_Id answers to this name.
    EXPECT_EQ(document.find("CHAIN_ID"), nullptr);
    EXPECT_EQ(document.find("16"), nullptr);  // the key is the integer 16, not text
    EXPECT_EQ(failure_of([&] { document.need("genesis_delay"); }),
              "test.yaml: missing key genesis_delay");

    // Absent keys and null values both count as not set, whether written as ~ or left empty. Zero,
    // false and empty text are real values and count as set.
    static const struct {
        const char* key;
        bool set;
    } CASES[] = {{"chain_id", true}, {"nothing", false}, {"empty", false}, {"zero", true},
                 {"no", true},       {"text", true},     {"absent", false}};
    for (const auto& c : CASES)
        EXPECT_EQ(document.is_set(c.key), c.set) << c.key;
}

TEST(ConfigLookup, QuotedKeysAreText) {
    // Quotes make no difference to a text key, and !!str turns 16 into text, so it can be found by
    // name where the plain integer key cannot.
    const Document document = parse_yaml("\"chain_id\": 1\n!!str 16: x\n");
    EXPECT_EQ(typed(document.need("chain_id")), "int 1");
    EXPECT_EQ(typed(document.need("16")), "str x");
}

// googletest builds a new fixture for each test, so the tests do not see each other's files.
class ConfigFile : public testing::Test {
protected:
    std::string write(const std::string& name, const std::string& content) const {
        return folder_.write(name, content);
    }

    vardel::test::TempFolder folder_;
    // Taken from folder_, so it has to stay declared after it: members are initialised in the
    // order of declaration.
    const std::string dir_ = folder_.path().string();
};

TEST_F(ConfigFile, LoadsAndNamesTheFileInDiagnostics) {
    // The path as passed in becomes the origin and takes the place that test.yaml has in the other
    // tests.
    const std::string path = write("genesis-config.yaml", "chain_id: '17000'\n");
    const Document document = Document::load_file(path);
    EXPECT_EQ(document.origin(), path);
    EXPECT_EQ(document.locate("chain_id", document.need("chain_id")), path + ":1:11: chain_id");
}

// A regular file is mapped while it is parsed, an empty one and a pipe are read: the document
// is the same, and outlives the file's text.
TEST_F(ConfigFile, RegularFilesEmptyFilesAndPipesLoadAlike) {
    const std::string content = "chain_id: 17000\nname: \"devnet\"\n";
    const std::string regular = write("regular.yaml", content);
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    // The text is short enough for the pipe's buffer, so writing it before anyone reads does not
    // block. The write end is then closed, because the reader sees the end of the data only once
    // no writer is left.
    ASSERT_EQ(::write(pipe_ends[1], content.data(), content.size()),
              static_cast<ssize_t>(content.size()));
    ::close(pipe_ends[1]);
    // /dev/fd/N opens the read end by path, so that end must stay open until the document is
    // loaded.
    const Document piped = Document::load_file("/dev/fd/" + std::to_string(pipe_ends[0]));
    ::close(pipe_ends[0]);
    const Document mapped = Document::load_file(regular);
    // Done before the nodes are read, so a node that still pointed into the mapped text would show
    // up in the checks below.
    write("regular.yaml", "");  // the file changes once it is loaded
    for (const Document* document : {&mapped, &piped}) {
        EXPECT_EQ(typed(document->need("chain_id")), "int 17000");
        EXPECT_EQ(typed(document->need("name")), "str devnet");
    }
    // A mapping of zero bytes is not possible, so an empty file goes the other way and gives a
    // null root like empty text.
    EXPECT_EQ(Document::load_file(write("empty.yaml", "")).root().kind, Kind::null);
}

TEST_F(ConfigFile, UnreadableFilesNameThePath) {
    const std::string missing = dir_ + "/absent.yaml";
    EXPECT_EQ(failure_of([&] { Document::load_file(missing); }),
              missing + ": cannot open: No such file or directory");
    // A directory can be opened for reading on Linux, so it is refused one step later than a
    // missing file, with "cannot read".
    EXPECT_EQ(failure_of([&] { Document::load_file(dir_); }),
              dir_ + ": cannot read: is a directory");
    // An empty path is shown as a pair of quotes, so the message does not begin with a bare colon.
    EXPECT_EQ(failure_of([&] { Document::load_file(""); }),
              "\"\": cannot open: No such file or directory");
    // Errors in the content, both from the UTF-8 check and from the parser, carry the path in
    // front of their position.
    const std::string binary = write("binary.yaml", "a: 1\nb: \x80\n");
    EXPECT_EQ(failure_of([&] { Document::load_file(binary); }), binary + ":2:4: not valid UTF-8");
    const std::string bad = write("bad.yaml", "a: 1\n---\nb: 2\n");
    EXPECT_EQ(failure_of([&] { Document::load_file(bad); }), bad + ":2:1: more than one document");
}

TEST_F(ConfigFile, PermissionDeniedNamesThePath) {
    // Root may read a file whatever its mode, so the expected error would not occur; the test is
    // skipped and not failed.
    if (::geteuid() == 0) GTEST_SKIP() << "running as root: file permissions do not deny reading";
    const std::string path = write("secret.yaml", "a: 1\n");
    // Mode 0 takes away the owner's right to read. The file can still be deleted afterwards, since
    // that depends on the rights of its folder.
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    EXPECT_EQ(failure_of([&] { Document::load_file(path); }),
              path + ": cannot open: Permission denied");
}

}  // namespace
}  // namespace vardel::config::test
