#include <gtest/gtest.h>

#include <cmath>

#include "config_test_support.hpp"
#include "core/failure.hpp"

namespace vardel::config::test {
namespace {

struct RuleCase {
    const char* yaml;  ///< the value of key v
    const char* expected;
};

// Applies `rule` to the value of v in "v: <yaml>"; a failure gives its message.
template <typename Rule>
void expect_rule(const RuleCase* cases, std::size_t count, Rule rule) {
    for (std::size_t i = 0; i < count; ++i) {
        const Document document = parse_yaml(std::string("v: ") + cases[i].yaml + "\n");
        const Node& value = value_of(document);
        std::string got;
        try {
            got = rule(value, document.locate("v", value));
        } catch (const Failure& e) {
            got = e.what();
        }
        EXPECT_EQ(got, cases[i].expected) << cases[i].yaml;
    }
}

TEST(ConfigRules, IntegerConversion) {
    static const RuleCase CASES[] = {
        {"17000", "17000"},
        {"'17000'", "17000"},
        {"0x4268", "17000"},
        {"\"25000000\"", "25000000"},
        {"-5", "-5"},
        {"123456789012345678901234567890", "123456789012345678901234567890"},
        {"'-123456789012345678901234567890'", "-123456789012345678901234567890"},
        {"true", "1"},
        {"false", "0"},
        {"1.9", "1"},
        {"-1.9", "-1"},
        {"-0.5", "0"},
        {"1e20", "100000000000000000000"},
        {"' 42 '", "42"},
        {"\"\\t+42\\r\\n\"", "42"},
        {"'-0042'", "-42"},
        {"'000'", "0"},
        {"'1_000_000'", "1000000"},
        {"1_000", "1000"},  // plain 1_000 is text in the core schema
        {"'0x4268'", "test.yaml:1:4: v: cannot convert \"0x4268\" to an integer"},
        {"'0x17d7840'", "test.yaml:1:4: v: cannot convert \"0x17d7840\" to an integer"},
        {"'1__0'", "test.yaml:1:4: v: cannot convert \"1__0\" to an integer"},
        {"'_1'", "test.yaml:1:4: v: cannot convert \"_1\" to an integer"},
        {"'1_'", "test.yaml:1:4: v: cannot convert \"1_\" to an integer"},
        {"'+_1'", "test.yaml:1:4: v: cannot convert \"+_1\" to an integer"},
        {"'1_ 0'", "test.yaml:1:4: v: cannot convert \"1_ 0\" to an integer"},
        {"'1.0'", "test.yaml:1:4: v: cannot convert \"1.0\" to an integer"},
        {"''", "test.yaml:1:4: v: cannot convert \"\" to an integer"},
        {"'   '", "test.yaml:1:4: v: cannot convert \"   \" to an integer"},
        {"'+'", "test.yaml:1:4: v: cannot convert \"+\" to an integer"},
        {"'- 1'", "test.yaml:1:4: v: cannot convert \"- 1\" to an integer"},
        {"'12 34'", "test.yaml:1:4: v: cannot convert \"12 34\" to an integer"},
        {"'\xd9\xa1\xd9\xa2'",
         "test.yaml:1:4: v: cannot convert \"\xd9\xa1\xd9\xa2\" to an integer"},
        {".inf", "test.yaml:1:4: v: cannot convert .inf to an integer"},
        {"-.Inf", "test.yaml:1:4: v: cannot convert -.Inf to an integer"},
        {".nan", "test.yaml:1:4: v: cannot convert .nan to an integer"},
        {"~", "test.yaml:1:4: v: cannot convert null to an integer"},
        {"[1]", "test.yaml:1:4: v: cannot convert a sequence to an integer"},
        {"{a: 1}", "test.yaml:1:4: v: cannot convert a mapping to an integer"},
    };
    expect_rule(CASES, std::size(CASES), [](const Node& value, const std::string& where) {
        return integer_conversion(value, where).get_str(10);
    });
}

TEST(ConfigRules, ZeroTest) {
    static const RuleCase CASES[] = {
        {"0", "zero"},         {"-0", "zero"},      {"0x0", "zero"},       {"0o0", "zero"},
        {"0.0", "zero"},       {"-0.0", "zero"},    {"false", "zero"},     {"FALSE", "zero"},
        {"!!int '0'", "zero"}, {"'0'", "not zero"}, {"\"0\"", "not zero"}, {"!!str 0", "not zero"},
        {"1", "not zero"},     {"0.1", "not zero"}, {"true", "not zero"},  {"~", "not zero"},
        {".nan", "not zero"},  {"[]", "not zero"},  {"{}", "not zero"},    {"''", "not zero"},
    };
    expect_rule(CASES, std::size(CASES), [](const Node& value, const std::string&) {
        return std::string(is_zero(value) ? "zero" : "not zero");
    });
}

TEST(ConfigRules, TextForm) {
    static const RuleCase CASES[] = {
        {"1700000000", "1700000000"},
        {"-5", "-5"},
        {"0x10", "16"},
        {"123456789012345678901234567890", "123456789012345678901234567890"},
        {"'1700000000'", "1700000000"},
        {"' spaced '", " spaced "},
        {"hello", "hello"},
        {"''", ""},
        {"true", "true"},
        {"False", "false"},
        {"~", "null"},
        {"1.5", "1.5"},
        {"1e20", "1e+20"},
        {".inf", "Infinity"},
        {"[1]", "test.yaml:1:4: v: a sequence has no text form"},
        {"{a: 1}", "test.yaml:1:4: v: a mapping has no text form"},
    };
    expect_rule(CASES, std::size(CASES), text_form);
}

TEST(ConfigRules, HexQuantityOfIntegersAndBooleansOnly) {
    static const RuleCase CASES[] = {
        {"0", "0x0"},
        {"1024", "0x400"},
        {"0xFFFF", "0xffff"},
        {"-255", "-0xff"},
        {"0x100000000000000000000", "0x100000000000000000000"},
        {"true", "0x1"},
        {"false", "0x0"},
        {"'0x10'", "test.yaml:1:4: v: must be an integer, not a string"},
        {"'16'", "test.yaml:1:4: v: must be an integer, not a string"},
        {"1.0", "test.yaml:1:4: v: must be an integer, not a float"},
        {"~", "test.yaml:1:4: v: must be an integer, not null"},
        {"[1]", "test.yaml:1:4: v: must be an integer, not a sequence"},
        {"{a: 1}", "test.yaml:1:4: v: must be an integer, not a mapping"},
    };
    expect_rule(CASES, std::size(CASES), hex_quantity);
}

TEST(ConfigRules, JsonKey) {
    using K = json::Key::Kind;
    static const struct {
        const char* yaml;
        json::Key::Kind kind;
        const char* text;
    } CASES[] = {
        {"'66'", K::string, "66"},      {"66", K::integer, "66"},    {"0x42", K::integer, "66"},
        {"abc", K::string, "abc"},      {"1.5", K::floating, "1.5"}, {"true", K::boolean, "true"},
        {"False", K::boolean, "false"}, {"~", K::null, "null"},      {"", K::null, "null"},
    };
    for (const auto& c : CASES) {
        const Document document = parse_yaml(std::string("v: ") + c.yaml + "\n");
        EXPECT_EQ(json_key(value_of(document), "v"), json::Key(c.kind, c.text)) << c.yaml;
    }
    const Document document = parse_yaml("v: [1]\n");
    EXPECT_EQ(failure_of([&] { json_key(value_of(document), "where"); }),
              "where: a sequence cannot be a JSON object key");
}

json::Value copy_of(const Document& document, const char* key = "v") {
    const Node& value = document.need(key);
    return verbatim_copy(value, document.locate(key, value), document.alias_budget());
}

TEST(ConfigVerbatimCopy, ScalarsKeepKindAndValue) {
    const Document document = parse_yaml(
        "s: '0x42'\ni: 123456789012345678901234567890\nf: 2.5\nb: true\nn: ~\nnan: .nan\n");
    EXPECT_EQ(copy_of(document, "s"), json::Value("0x42"));
    EXPECT_EQ(copy_of(document, "i"), json::Value(mpz_class("123456789012345678901234567890")));
    EXPECT_EQ(copy_of(document, "f"), json::Value(2.5));
    EXPECT_EQ(copy_of(document, "b"), json::Value(true));
    EXPECT_EQ(copy_of(document, "n"), json::Value());
    const json::Value nan = copy_of(document, "nan");
    ASSERT_EQ(nan.kind(), json::Kind::floating);
    EXPECT_TRUE(std::isnan(nan.as_double()));
}

TEST(ConfigVerbatimCopy, MappingsKeepDocumentOrderAndKeyKinds) {
    const Document document =
        parse_yaml("v: {b: 1, a: [x, 2], 66: i, ~: n, 1.5: f, true: t, '66': s}\n");
    const json::Value copy = copy_of(document);
    ASSERT_TRUE(copy.is_object());
    using K = json::Key::Kind;
    const json::Key expected[] = {"b",
                                  "a",
                                  json::Key(K::integer, "66"),
                                  json::Key(K::null, "null"),
                                  json::Key(K::floating, "1.5"),
                                  json::Key(K::boolean, "true"),
                                  "66"};
    ASSERT_EQ(copy.as_object().size(), std::size(expected));
    std::size_t i = 0;
    for (const json::Member& member : copy.as_object())
        EXPECT_EQ(member.key, expected[i++]);
    EXPECT_EQ(*copy.as_object().find("a"), json::Value(json::Array{"x", 2}));
}

TEST(ConfigVerbatimCopy, SharedValuesAreCopiedIntoEachPlace) {
    const Document document = parse_yaml("s: &x {k: [1, 2]}\nv: [*x, *x]\n");
    const json::Value shared = copy_of(document, "s");
    EXPECT_EQ(copy_of(document), json::Value(json::Array{shared, shared}));
}

TEST(ConfigVerbatimCopy, ValueThatContainsItselfFails) {
    static const RuleCase CASES[] = {
        {"&x [1, *x]",
         "test.yaml:1:4: v: the value contains itself (the sequence at line 1, column 4)"},
        {"&m {self: *m}",
         "test.yaml:1:4: v: the value contains itself (the mapping at line 1, column 4)"},
        {"[a, &y [[*y]]]",
         "test.yaml:1:4: v: the value contains itself (the sequence at line 1, column 8)"},
    };
    expect_rule(CASES, std::size(CASES), [](const Node& value, const std::string& where) {
        AliasBudget budget;
        verbatim_copy(value, where, budget);
        return std::string("no failure");
    });
}

TEST(ConfigVerbatimCopy, CollectionKeyFails) {
    const Document document = parse_yaml("v:\n  a: 1\n  ? [1, 2]\n  : x\n");
    EXPECT_EQ(failure_of([&] { copy_of(document); }),
              "test.yaml:2:3: v: the key at line 3, column 5 is a sequence, which cannot be a "
              "JSON object key");
}

TEST(ConfigVerbatimCopy, ExpansionAndDepthAreBounded) {
    const Document expanding = parse_yaml(alias_expansion(9));
    EXPECT_EQ(failure_of([&] { copy_of(expanding, "a9"); }),
              "test.yaml:10:5: a9: its aliases repeat more than 1000000 values");

    // Reading refuses such nesting when it is written out; through an alias, only a copy meets it.
    const auto nested = [](std::size_t depth) {
        const std::size_t inner = depth / 2;
        const std::size_t outer = depth - inner;
        return "a: &a " + std::string(inner, '[') + std::string(inner, ']') +
               "\nv: " + std::string(outer, '[') + "*a" + std::string(outer, ']') + "\n";
    };
    EXPECT_NO_THROW(copy_of(parse_yaml(nested(MAX_COPY_DEPTH))));
    EXPECT_EQ(failure_of([&] { copy_of(parse_yaml(nested(MAX_COPY_DEPTH + 1))); }),
              "test.yaml:2:4: v: the value nests deeper than 1000 levels");
}

// "s: &s <64 KiB string>" and "v:" a sequence of `copies` aliases to s (or to a one-member
// mapping whose key is that string): each copy after the first repeats 64 KiB of text.
std::string aliased_text(std::size_t copies, bool as_key = false) {
    const std::string text(std::size_t{64} << 10, 'x');
    // An implicit key is at most 1024 characters long in YAML; "?" makes a key of any length.
    std::string yaml = as_key ? "s: &s {? " + text + " : ''}\nv: [" : "s: &s " + text + "\nv: [";
    for (std::size_t i = 0; i < copies; ++i)
        yaml += i > 0 ? ", *s" : "*s";
    return yaml + "]\n";
}

TEST(ConfigVerbatimCopy, TextRepeatedThroughAliasesIsBounded) {
    static_assert(MAX_ALIAS_COPY_BYTES == std::size_t{1024} << 16);  // 1024 repeats of 64 KiB
    const std::string message = "test.yaml:2:4: v: its aliases repeat more than 64 MiB of text";
    EXPECT_NO_THROW(copy_of(parse_yaml(aliased_text(1025))));
    EXPECT_EQ(failure_of([&] { copy_of(parse_yaml(aliased_text(1026))); }), message);
    // Key text counts as well.
    EXPECT_EQ(failure_of([&] { copy_of(parse_yaml(aliased_text(1026, true))); }), message);
}

TEST(ConfigVerbatimCopy, CopiesSharingABudgetAddUpTheirRepeats) {
    const Document document = parse_yaml(aliased_text(513));
    const Node& value = value_of(document);
    AliasBudget budget;
    EXPECT_NO_THROW(verbatim_copy(value, "first", budget));  // 512 repeats
    AliasBudget own;
    EXPECT_NO_THROW(verbatim_copy(value, "alone", own));  // a budget of its own
    EXPECT_EQ(failure_of([&] { verbatim_copy(value, "second", budget); }),
              "second: its aliases repeat more than 64 MiB of text");
}

TEST(ConfigDiagnosticForm, ShortOneLineForms) {
    const std::string long_text(50, 'a');
    const std::string accents = "\xc3\xa9";  // é, two bytes, one character
    std::string many_accents;
    for (int i = 0; i < 41; ++i)
        many_accents += accents;
    const std::string forty_accents = many_accents.substr(0, 80);
    const struct {
        std::string yaml;
        std::string form;
    } CASES[] = {
        {"'0x4268'", "\"0x4268\""},
        {"\"a\\nb\\t\\\"c\\\\\\x01\"", "\"a\\nb\\t\\\"c\\\\\\x01\""},
        {"'" + long_text + "'", "\"" + long_text.substr(0, 40) + "\"..."},
        {"'" + many_accents + "'", "\"" + forty_accents + "\"..."},
        {"1" + std::string(45, '0'), "1" + std::string(39, '0') + "..."},
        {"0x10", "0x10"},
        {"-.Inf", "-.Inf"},
        {"~", "null"},
        {"", "null"},
        {"True", "True"},
        {"[1]", "a sequence"},
        {"{}", "a mapping"},
    };
    for (const auto& c : CASES) {
        const Document document = parse_yaml("v: " + c.yaml + "\n");
        EXPECT_EQ(diagnostic_form(value_of(document)), c.form) << c.yaml;
    }
    Node built;
    built.kind = Kind::integer;
    built.integer = -42;
    EXPECT_EQ(diagnostic_form(built), "-42");
}

TEST(ConfigDiagnosticForm, SecretsAreDescribedByKindAlone) {
    const struct {
        const char* yaml;
        const char* form;
    } CASES[] = {
        {"'legal winner'", "a string"},
        {"legal winner", "a string"},
        {"0x1234abcd", "an integer"},
        {"1e300", "a float"},
        {".nan", "a float"},
        {"True", "a boolean"},
        {"~", "null"},
        {"[legal]", "a sequence"},
        {"{legal: winner}", "a mapping"},
    };
    for (const auto& c : CASES) {
        const Document document = parse_yaml(std::string("v: ") + c.yaml + "\n");
        EXPECT_EQ(kind_form(value_of(document)), c.form) << c.yaml;
    }
    EXPECT_TRUE(is_secret("mnemonic"));
    EXPECT_TRUE(is_secret("secretKey"));
    for (const std::string_view key : {"Mnemonic", "secretkey", "secret_key", "balance", ""})
        EXPECT_FALSE(is_secret(key)) << key;
}

}  // namespace
}  // namespace vardel::config::test
