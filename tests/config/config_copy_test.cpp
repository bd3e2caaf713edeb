// Configuration values copied into JSON documents: keys, kinds, and the bounds of a copy.
#include "core/genesis/config_copy.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "config_test_support.hpp"

namespace vardel::config::test {
namespace {

TEST(ConfigRules, JsonKey) {
    using K = json::Key::Kind;
    // Quoting decides the kind: '66' and 66 have the same text but become different keys. Plain
    // scalars are normalised, so 0x42 turns into "66", False into "false", and both ~ and an empty
    // value into "null".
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

// The location from locate becomes the prefix of a failure message, such as "test.yaml:2:4: v".
// Repeats count against the document's own budget, and the tests of the bounds below parse a new
// document for each copy_of call.
json::Value copy_of(const Document& document, const char* key = "v") {
    const Node& value = document.need(key);
    return verbatim_copy(value, document.locate(key, value), document.alias_budget());
}

TEST(ConfigVerbatimCopy, ScalarsKeepKindAndValue) {
    const Document document = parse_yaml(
        "s: '0x42'\ni: 123456789012345678901234567890\nf: 2.5\nb: true\nn: ~\nnan: .nan\n");
    // The quotes make it a string, so the text stays as written and does not become 66.
    EXPECT_EQ(copy_of(document, "s"), json::Value("0x42"));
    // The number is beyond 64 bits, so it must be carried as an mpz_class to keep each digit.
    EXPECT_EQ(copy_of(document, "i"), json::Value(mpz_class("123456789012345678901234567890")));
    EXPECT_EQ(copy_of(document, "f"), json::Value(2.5));
    EXPECT_EQ(copy_of(document, "b"), json::Value(true));
    EXPECT_EQ(copy_of(document, "n"), json::Value());
    // NaN does not equal itself, so it cannot be compared as the others are; its kind is checked
    // before it is read as a double.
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
    // The integer 66 and the string "66" are both kept: their text is the same, but their kinds
    // make them two members.
    const json::Key expected[] = {"b",
                                  "a",
                                  json::Key(K::integer, "66"),
                                  json::Key(K::null, "null"),
                                  json::Key(K::floating, "1.5"),
                                  json::Key(K::boolean, "true"),
                                  "66"};
    // ASSERT, because the loop indexes expected by the members of the copy and a longer copy would
    // run past its end.
    ASSERT_EQ(copy.as_object().size(), std::size(expected));
    std::size_t i = 0;
    for (const json::Member& member : copy.as_object())
        EXPECT_EQ(member.key, expected[i++]);
    EXPECT_EQ(*copy.as_object().find("a"), json::Value(json::Array{"x", 2}));
}

// JSON has no aliases, so each use of the anchor must become a full copy of the mapping.
TEST(ConfigVerbatimCopy, SharedValuesAreCopiedIntoEachPlace) {
    const Document document = parse_yaml("s: &x {k: [1, 2]}\nv: [*x, *x]\n");
    const json::Value shared = copy_of(document, "s");
    EXPECT_EQ(copy_of(document), json::Value(json::Array{shared, shared}));
}

TEST(ConfigVerbatimCopy, ValueThatContainsItselfFails) {
    // A message has two positions: the start of the copied value, and the collection that contains
    // itself. In the last case the value starts at column 4 and the anchor &y at column 8.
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
        // Reached only when nothing was thrown; the text equals none of the expected messages.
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
        // Splits the depth between the anchored value and the brackets around its alias. For 1001
        // that is 500 inside and 501 outside, so neither part is too deep as written, yet the copy
        // nests 1001 levels.
        const std::size_t inner = depth / 2;
        const std::size_t outer = depth - inner;
        return "a: &a " + std::string(inner, '[') + std::string(inner, ']') +
               "\nv: " + std::string(outer, '[') + "*a" + std::string(outer, ']') + "\n";
    };
    // The limit itself is still allowed; one level more is refused.
    EXPECT_NO_THROW(copy_of(parse_yaml(nested(MAX_COPY_DEPTH))));
    EXPECT_EQ(failure_of([&] { copy_of(parse_yaml(nested(MAX_COPY_DEPTH + 1))); }),
              "test.yaml:2:4: v: the value nests deeper than 1000 levels");
}

// "s: &s <64 KiB string>" and "v:" a sequence of `copies` aliases to s (or to a one-member
// mapping whose key is that string): each copy after the first repeats 64 KiB of text.
std::string aliased_text(std::size_t copies, bool as_key = false) {
    // 64 << 10 is 65536 characters, the 64 KiB that each repeat adds.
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
    // The first copy is not a repeat, so 1025 aliases make 1024 repeats, exactly 64 MiB, and 1026
    // aliases go one over.
    EXPECT_NO_THROW(copy_of(parse_yaml(aliased_text(1025))));
    EXPECT_EQ(failure_of([&] { copy_of(parse_yaml(aliased_text(1026))); }), message);
    // Key text counts as well.
    EXPECT_EQ(failure_of([&] { copy_of(parse_yaml(aliased_text(1026, true))); }), message);
}

TEST(ConfigVerbatimCopy, CopiesSharingABudgetAddUpTheirRepeats) {
    // 513 aliases repeat the text 512 times, or 32 MiB, which is half of the limit.
    const Document document = parse_yaml(aliased_text(513));
    const Node& value = value_of(document);
    AliasBudget budget;
    EXPECT_NO_THROW(verbatim_copy(value, "first", budget));  // 512 repeats
    AliasBudget own;
    EXPECT_NO_THROW(verbatim_copy(value, "alone", own));  // a budget of its own
    // The shared budget has already met this string, so each of the 513 aliases now counts as a
    // repeat: 512 + 513 = 1025, one more than the 1024 allowed.
    EXPECT_EQ(failure_of([&] { verbatim_copy(value, "second", budget); }),
              "second: its aliases repeat more than 64 MiB of text");
}

}  // namespace
}  // namespace vardel::config::test
