#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "config_test_support.hpp"
#include "core/failure.hpp"

namespace vardel::config::test {
namespace {

struct TypingCase {
    const char* yaml;  ///< the value of key v
    const char* typed;
};

void expect_typing(const TypingCase* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::string yaml = std::string("v: ") + cases[i].yaml + "\n";
        std::string got;
        try {
            got = typed(value_of(parse_yaml(yaml)));
        } catch (const Failure& e) {
            got = std::string("failure: ") + e.what();
        }
        EXPECT_EQ(got, cases[i].typed) << yaml;
    }
}

TEST(ConfigTyping, Integers) {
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
    expect_typing(CASES, std::size(CASES));
}

TEST(ConfigTyping, Floats) {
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
    const Document document =
        Document::parse("%TAG !y! tag:yaml.org,2002:\n---\nv: !y!int 7\n", "t");
    EXPECT_EQ(typed(value_of(document)), "int 7");
}

struct FailureCase {
    const char* yaml;
    const char* message;
};

void expect_failures(const FailureCase* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(failure_of([&] { parse_yaml(cases[i].yaml); }), cases[i].message)
            << cases[i].yaml;
}

TEST(ConfigTags, UnfitOrUnknownTagsFailAtTheirPosition) {
    static const FailureCase CASES[] = {
        {"a: 1\nv: !!timestamp 2001-12-14\n", "test.yaml:2:4: unsupported tag !!timestamp"},
        {"v: !!binary aGVsbG8=\n", "test.yaml:1:4: unsupported tag !!binary"},
        {"v: !!set {a: ~}\n", "test.yaml:1:4: unsupported tag !!set"},
        {"v: !!omap [a: 1]\n", "test.yaml:1:4: unsupported tag !!omap"},
        {"v: !foo x\n", "test.yaml:1:4: unsupported tag !foo"},
        {"v:\n  - &a !foo [1]\n", "test.yaml:2:8: unsupported tag !foo"},
        {"v: !<tag:example.com,2000:x> 1\n",
         "test.yaml:1:4: unsupported tag !<tag:example.com,2000:x>"},
        {"v: !!int abc\n", "test.yaml:1:4: \"abc\" does not fit its tag"},
        {"v: !!int 1.5\n", "test.yaml:1:4: \"1.5\" does not fit its tag"},
        {"v: !!int -0x10\n", "test.yaml:1:4: \"-0x10\" does not fit its tag"},
        {"v: !!float 0x10\n", "test.yaml:1:4: \"0x10\" does not fit its tag"},
        {"v: !!bool yes\n", "test.yaml:1:4: \"yes\" does not fit its tag"},
        {"v: !!null 0\n", "test.yaml:1:4: \"0\" does not fit its tag"},
        {"v: !!map [1]\n", "test.yaml:1:4: tag !!map does not fit a sequence"},
        {"v: !!seq x\n", "test.yaml:1:4: tag !!seq does not fit a scalar"},
        {"v: !!str {a: 1}\n", "test.yaml:1:4: tag !!str does not fit a mapping"},
    };
    expect_failures(CASES, std::size(CASES));
}

TEST(ConfigDocuments, EmptyStreamIsNull) {
    for (const char* yaml : {"", "\n\n", "# only a comment\n", "---\n", "--- ~\n", "...\n"}) {
        const Document document = parse_yaml(yaml);
        EXPECT_EQ(document.root().kind, Kind::null) << yaml;
        EXPECT_EQ(failure_of([&] { document.find("chain_id"); }),
                  "test.yaml: cannot look up chain_id: the top level is null, not a mapping")
            << yaml;
    }
}

TEST(ConfigDocuments, MoreThanOneDocumentFailsAtTheSecond) {
    static const FailureCase CASES[] = {
        {"a: 1\n---\nb: 2\n", "test.yaml:2:1: more than one document"},
        {"--- 1\n--- 2\n", "test.yaml:2:1: more than one document"},
        {"a: 1\n...\nb: 2\n", "test.yaml:3:1: more than one document"},
        {"a: 1\n...\n---\n", "test.yaml:3:1: more than one document"},
    };
    expect_failures(CASES, std::size(CASES));
    EXPECT_EQ(typed(parse_yaml("a: 1\n...\n").root()), "map 1");
}

TEST(ConfigDocuments, TopLevelThatIsNoMappingFailsAtLookup) {
    EXPECT_EQ(failure_of([] { parse_yaml("- a\n").need("chain_id"); }),
              "test.yaml: cannot look up chain_id: the top level is a sequence, not a mapping");
    EXPECT_EQ(failure_of([] { parse_yaml("'x'\n").is_set("chain_id"); }),
              "test.yaml: cannot look up chain_id: the top level is \"x\", not a mapping");
}

TEST(ConfigDocuments, RepeatedKeysFailAtTheSecondOccurrence) {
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
    };
    expect_failures(CASES, std::size(CASES));
}

TEST(ConfigDocuments, KeysOfOtherKindOrMappingAreNotRepeats) {
    for (const char* yaml : {"16: a\n'16': b\n", "a: {x: 1}\nb: {x: 1}\n", "1: a\n1.0: b\n",
                             "? [1]\n: a\n? [1]\n: b\n", "0.0: a\n-0.0: b\n"}) {
        EXPECT_EQ(failure_of([&] { parse_yaml(yaml); }), "no failure") << yaml;
    }
}

TEST(ConfigDocuments, MalformedYamlFailsWithOneLinePosition) {
    static const struct {
        const char* yaml;
        const char* position;
    } CASES[] = {
        {"a: [1, 2\nb: 3\n", "test.yaml:3:1: "}, {"a: 1\n  b: 2\n", "test.yaml:1:4: "},
        {"a: \"\\q\"\n", "test.yaml:1:5: "},     {"a: b: c\n", "test.yaml:1:5: "},
        {"- a\n- b\nc: d\n", "test.yaml:3:1: "}, {"a: *\n", "test.yaml:1:5: "},
        {"a: !x!y z\n", "test.yaml:1:4: "},
    };
    for (const auto& c : CASES) {
        testing::internal::CaptureStderr();
        const std::string message = failure_of([&] { parse_yaml(c.yaml); });
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.yaml;
        EXPECT_TRUE(message.starts_with(c.position)) << c.yaml << " gave " << message;
        EXPECT_GT(message.size(), std::string_view(c.position).size()) << c.yaml;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

TEST(ConfigDocuments, LibraryWarningsStaySilent) {
    testing::internal::CaptureStderr();
    const Document document = parse_yaml("%FOO bar\n%YAML 1.1\n---\nv: 1\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(typed(value_of(document)), "int 1");
}

TEST(ConfigDocuments, InvalidUtf8FailsAtItsPosition) {
    static const FailureCase CASES[] = {
        {"a: \xff\n", "test.yaml:1:4: not valid UTF-8"},
        {"a: b\nc: \xc3\xa9\xc0\xaf\n", "test.yaml:2:5: not valid UTF-8"},  // overlong
        {"a: \xed\xa0\x80\n", "test.yaml:1:4: not valid UTF-8"},            // surrogate
        {"a: \xf4\x90\x80\x80\n", "test.yaml:1:4: not valid UTF-8"},        // beyond U+10FFFF
        {"a: \xe2\x82", "test.yaml:1:4: not valid UTF-8"},                  // cut short
    };
    expect_failures(CASES, std::size(CASES));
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
    };
    expect_failures(CASES, std::size(CASES));
    // A NUL byte once made libfyaml stop early or crash when freed.
    for (const std::string& yaml : {"a: b\0c\n"s, "? a:\t\0\n"s, "\0"s}) {
        EXPECT_TRUE(failure_of([&] { parse_yaml(yaml); }).find("U+0000 is not allowed") !=
                    std::string::npos)
            << yaml;
    }
    const Document allowed =
        parse_yaml("\xef\xbb\xbfv: \"\\0\\x01\ttab\xc2\x85\"\r\nw: \xf0\x9f\x98\x80\n");
    EXPECT_EQ(typed(value_of(allowed)), "str "s + '\0' + "\x01\ttab\xc2\x85");
}

TEST(ConfigDocuments, ShapesThatCrashTheYamlLibraryAreRefused) {
    static const FailureCase CASES[] = {
        {"? n:\t:\n",
         "test.yaml:1:4: a tab between ':' and ':' is not supported in a file with '?' keys; use "
         "spaces"},
        {"b:\n  ? n: \t-\n",
         "test.yaml:2:6: a tab between ':' and '-' is not supported in a file with '?' keys; use "
         "spaces"},
        {"? a\t:\t:\n",
         "test.yaml:1:5: a tab between ':' and ':' is not supported in a file with '?' keys; use "
         "spaces"},
        {"?\n ?:\t?\n",
         "test.yaml:2:3: a tab between ':' and '?' is not supported in a file with '?' keys; use "
         "spaces"},
    };
    expect_failures(CASES, std::size(CASES));
    EXPECT_EQ(typed(value_of(parse_yaml("v:\t-5\n"))), "int -5");
    EXPECT_EQ(typed(value_of(parse_yaml("? v\n:\t-5\n"))), "int -5");
}

TEST(ConfigAliases, AliasSharesTheAnchoredNode) {
    const Document document = parse_yaml("a: &x {k: [1, 2]}\nb: *x\nc: &s 5\nd: *s\n");
    EXPECT_EQ(document.find("a"), document.find("b"));
    EXPECT_EQ(document.find("c"), document.find("d"));
    EXPECT_EQ(typed(*document.find("d")), "int 5");
}

TEST(ConfigAliases, LatestAnchorOfANameWins) {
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
    ASSERT_EQ(value.items.size(), 2U);
    EXPECT_EQ(value.items[1].get(), &value);
}

TEST(ConfigAliases, ExponentialExpansionCostsNothingAtLoad) {
    const Document document = parse_yaml(alias_expansion(30));
    EXPECT_EQ(typed(*document.find("a30")), "seq 10");
}

TEST(ConfigNesting, DeepNestingLoadsAndIsFreedWithoutRecursion) {
    constexpr int DEPTH = 50000;
    const std::string yaml = "v: " + std::string(DEPTH, '[') + std::string(DEPTH, ']') + "\n";
    const Document document = parse_yaml(yaml);
    EXPECT_EQ(typed(value_of(document)), "seq 1");
}

TEST(ConfigMarks, NodesCarryTheirPositions) {
    const Document document =
        parse_yaml("a: 1\nchain_id:   '17000'\nt: !!int 5\nm:\n  k: [x, {y: z}]\n");
    EXPECT_EQ(document.locate("chain_id", document.need("chain_id")), "test.yaml:2:13: chain_id");
    EXPECT_EQ(document.locate("t", document.need("t")), "test.yaml:3:4: t");
    const Node& k = *document.need("m").members.at(0).second;
    EXPECT_EQ(document.locate("k", k), "test.yaml:5:6: k");
    EXPECT_EQ(document.locate("y", *k.items.at(1)), "test.yaml:5:10: y");
}

TEST(ConfigLookup, FindNeedAndIsSet) {
    const Document document = parse_yaml(
        "chain_id: 17000\nnothing: ~\nempty:\nzero: 0\nno: false\ntext: ''\nChain_Id: 1\n"
        "16: integer key\n");
    EXPECT_EQ(typed(document.need("chain_id")), "int 17000");
    EXPECT_EQ(document.find("absent"), nullptr);
    EXPECT_EQ(document.find("CHAIN_ID"), nullptr);
    EXPECT_EQ(document.find("16"), nullptr);  // the key is the integer 16, not text
    EXPECT_EQ(failure_of([&] { document.need("genesis_delay"); }),
              "test.yaml: missing key genesis_delay");

    static const struct {
        const char* key;
        bool set;
    } CASES[] = {{"chain_id", true}, {"nothing", false}, {"empty", false}, {"zero", true},
                 {"no", true},       {"text", true},     {"absent", false}};
    for (const auto& c : CASES)
        EXPECT_EQ(document.is_set(c.key), c.set) << c.key;
}

TEST(ConfigLookup, QuotedKeysAreText) {
    const Document document = parse_yaml("\"chain_id\": 1\n!!str 16: x\n");
    EXPECT_EQ(typed(document.need("chain_id")), "int 1");
    EXPECT_EQ(typed(document.need("16")), "str x");
}

class ConfigFile : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vardel-config-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string write(const std::string& name, const std::string& content) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    std::string dir_;
};

TEST_F(ConfigFile, LoadsAndNamesTheFileInDiagnostics) {
    const std::string path = write("genesis-config.yaml", "chain_id: '17000'\n");
    const Document document = Document::load_file(path);
    EXPECT_EQ(document.origin(), path);
    EXPECT_EQ(document.locate("chain_id", document.need("chain_id")), path + ":1:11: chain_id");
}

TEST_F(ConfigFile, UnreadableFilesNameThePath) {
    const std::string missing = dir_ + "/absent.yaml";
    EXPECT_EQ(failure_of([&] { Document::load_file(missing); }),
              missing + ": cannot open: No such file or directory");
    EXPECT_EQ(failure_of([&] { Document::load_file(dir_); }),
              dir_ + ": cannot read: is a directory");
    EXPECT_EQ(failure_of([&] { Document::load_file(""); }),
              "\"\": cannot open: No such file or directory");
    const std::string binary = write("binary.yaml", "a: 1\nb: \x80\n");
    EXPECT_EQ(failure_of([&] { Document::load_file(binary); }), binary + ":2:4: not valid UTF-8");
    const std::string bad = write("bad.yaml", "a: 1\n---\nb: 2\n");
    EXPECT_EQ(failure_of([&] { Document::load_file(bad); }), bad + ":2:1: more than one document");
}

TEST_F(ConfigFile, PermissionDeniedNamesThePath) {
    if (::geteuid() == 0) GTEST_SKIP() << "running as root: file permissions do not deny reading";
    const std::string path = write("secret.yaml", "a: 1\n");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    EXPECT_EQ(failure_of([&] { Document::load_file(path); }),
              path + ": cannot open: Permission denied");
}

}  // namespace
}  // namespace vardel::config::test
