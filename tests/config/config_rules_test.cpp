/*
 * Pins down how one YAML value becomes an integer, a zero test, plain text, a hex quantity or a
 * short phrase for an error message. The ConfigRules tables go through expect_rule, which parses
 * "v: <yaml>" afresh for each row and compares either the rule's result or the text of the Failure
 * it throws, so accepted and refused inputs sit in one table. The ConfigDiagnosticForm tests loop
 * over their rows themselves, since the functions they call take a node alone and need no
 * location. No row depends on another.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "config_test_support.hpp"
#include "core/failure.hpp"

namespace vardel::config::test {
namespace {

// Unquoted values are converted by their YAML kind: 0x4268 is already the integer 17000, and a
// float is cut toward zero, so -1.9 gives -1 and -0.5 gives 0. Quoted text has a stricter grammar:
// outer whitespace, one sign, decimal digits and single underscores between digits, which is why
// '0x4268' and '1.0' are refused. Errors point at 1:4 because "v: " fills the first three columns.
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
    // Comparing decimal text instead of a machine integer lets the 30-digit rows check that no
    // digit is lost.
    expect_rule(CASES, std::size(CASES), [](const Node& value, const std::string& where) {
        return integer_conversion(value, where).get_str(10);
    });
}

// The kind decides before the value does: integers, floats and booleans can be zero, while text
// cannot, even '0'. The tag in !!int '0' turns the quoted digit into an integer, and !!str 0 does
// the reverse.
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

// Text passes through untouched, inner spaces included, while other scalars take a normal form
// whatever their spelling: 0x10 gives 16 and False gives false. A sequence or mapping is refused.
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

// The sign goes before the prefix, so -255 gives -0xff. The kind must match exactly: 1.0 is
// refused although its value is whole, and so is quoted '16'.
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

TEST(ConfigDiagnosticForm, ShortOneLineForms) {
    const std::string long_text(50, 'a');
    const std::string accents = "\xc3\xa9";  // é, two bytes, one character
    std::string many_accents;
    for (int i = 0; i < 41; ++i)
        many_accents += accents;
    // Forty characters of two bytes each make 80 bytes. A cut that counted bytes would stop after
    // 20 characters and fail this row.
    const std::string forty_accents = many_accents.substr(0, 80);
    // Strings are quoted and escaped, and U+009B appears as its two UTF-8 bytes, \xc2\x9b. Past 40
    // characters the text is cut and the dots follow the closing quote. Numbers and booleans keep
    // their spelling in the file, so 0x10 stays 0x10.
    const struct {
        std::string yaml;
        std::string form;
    } CASES[] = {
        {"'0x4268'", "\"0x4268\""},
        {"\"a\\nb\\t\\\"c\\\\\\x01\"", "\"a\\nb\\t\\\"c\\\\\\x01\""},
        {"\"\\e[2J\\x9bK\"", "\"\\x1b[2J\\xc2\\x9bK\""},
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
    // This node was not parsed, so there is no spelling to repeat and the form comes from the
    // number itself.
    const mpz_class minus_42 = -42;
    Node built;
    built.set_integer(minus_42);
    EXPECT_EQ(diagnostic_form(built), "-42");
}

// kind_form gives the kind and no part of the value, whereas diagnostic_form would quote it.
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
    EXPECT_TRUE(is_secret("validator_mnemonic"));
    EXPECT_TRUE(is_secret("secretKey"));
    // The match is case-sensitive, and a near spelling such as secret_key does not count as
    // secret.
    for (const std::string_view key : {"Mnemonic", "secretkey", "secret_key", "balance", ""})
        EXPECT_FALSE(is_secret(key)) << key;
}

}  // namespace
}  // namespace vardel::config::test
