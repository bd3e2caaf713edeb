// The configuration's keystore keys: defaults, ranges, and one line for each bad value that
// names the key and never shows the password.
#include <gtest/gtest.h>

#include <string>

#include "core/keystore/keystore.hpp"
#include "tests/support/failure_of.hpp"

namespace vardel::keystore {
namespace {

// The same text is written out in the YAML of the tests below, so change them together. Its 14
// characters matter to the test that looks for a leaked length.
constexpr std::string_view PASSWORD = "Hunter2-devnet";

// The name "c.yaml" opens every message the tests expect. The default of 64 validators makes 63
// the last valid index. The parsed document ends with this function, so the settings must not
// point into it.
std::optional<KeystoreSettings> settings_of(const std::string& yaml, std::uint32_t count = 64) {
    const config::Document config = config::Document::parse(yaml, "c.yaml");
    return read_settings(config, count);
}

// A missing password and an explicit null both give an empty optional rather than a failure.
TEST(KeystoreSettings, NoPasswordAsksForNoKeys) {
    EXPECT_FALSE(settings_of("mnemonic: x\n").has_value());
    EXPECT_FALSE(settings_of("keystore_password: null\n").has_value());
}

// Without keystore_ranges the list runs over the whole count: 3 validators give 0, 1 and 2.
TEST(KeystoreSettings, DefaultsArePbkdf2At262144ForEveryValidator) {
    const auto settings = settings_of("keystore_password: \"Hunter2-devnet\"\n", 3);
    // Must be an ASSERT, because the lines below dereference the optional.
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->password, PASSWORD);
    EXPECT_EQ(settings->kdf.kdf, Kdf::pbkdf2);
    EXPECT_EQ(settings->kdf.cost, 262144u);
    EXPECT_EQ(settings->validators(), (std::vector<std::uint32_t>{0, 1, 2}));
}

// Ranges include both ends, so 63-63 is one validator. They keep the order of the file, sorted
// neither by name nor by index, which is why 10 and 11 come before 0 and 1.
TEST(KeystoreSettings, KdfCostAndRangesAsWritten) {
    const auto settings = settings_of(
        "keystore_password: 'p w'\nkeystore_kdf: scrypt\nkeystore_kdf_cost: 1024\n"
        "keystore_ranges:\n  node-b: 10-11\n  node_a.1: 0-1\n  solo: 63-63\n");
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->kdf.kdf, Kdf::scrypt);
    EXPECT_EQ(settings->kdf.cost, 1024u);
    ASSERT_EQ(settings->ranges.size(), 3u);
    EXPECT_EQ(settings->ranges[0].name, "node-b");
    EXPECT_EQ(settings->ranges[1].name, "node_a.1");
    EXPECT_EQ(settings->validators(), (std::vector<std::uint32_t>{10, 11, 0, 1, 63}));
}

TEST(KeystoreSettings, BadValuesGiveOneLineNamingTheKey) {
    // Columns count from 1 and point at the bad value: "keystore_kdf: " is 14 characters, so its
    // value is at 15. A bad range name is reported at the name itself, column 19 instead of 22.
    // For an overlap the range written later is blamed, even if its indexes are lower: with b:
    // 5-12 before a: 0-5, which share index 5, the message is about a.
    const struct {
        std::string_view yaml;
        std::string_view message;
    } cases[] = {
        {"keystore_kdf: argon2",
         "c.yaml:2:15: keystore_kdf: must be pbkdf2 or scrypt, not \"argon2\""},
        {"keystore_kdf: 7", "c.yaml:2:15: keystore_kdf: must be pbkdf2 or scrypt, not 7"},
        {"keystore_kdf_cost: 0",
         "c.yaml:2:20: keystore_kdf_cost: must be a positive integer up to 4294967295, not 0"},
        {"keystore_kdf_cost: -5",
         "c.yaml:2:20: keystore_kdf_cost: must be a positive integer up to 4294967295, not -5"},
        {"keystore_kdf_cost: 4294967296",
         "c.yaml:2:20: keystore_kdf_cost: must be a positive integer up to 4294967295, not "
         "4294967296"},
        {"keystore_kdf: scrypt\nkeystore_kdf_cost: 1000",
         "c.yaml:3:20: keystore_kdf_cost: must be a power of two between 2 and 1048576 for "
         "scrypt, not 1000"},
        {"keystore_ranges: 0-3",
         "c.yaml:2:18: keystore_ranges: must be a mapping from a name to FIRST-LAST, not \"0-3\""},
        {"keystore_ranges: {}",
         "c.yaml:2:18: keystore_ranges: must be a mapping from a name to FIRST-LAST, not a "
         "mapping"},
        {"keystore_ranges: {a: 3}",
         "c.yaml:2:22: keystore_ranges: a: must be FIRST-LAST, two validator indexes, not 3"},
        {"keystore_ranges: {a: 1-x}",
         "c.yaml:2:22: keystore_ranges: a: must be FIRST-LAST, two validator indexes, not \"1-x\""},
        {"keystore_ranges: {a: -1-3}",
         "c.yaml:2:22: keystore_ranges: a: must be FIRST-LAST, two validator indexes, not "
         "\"-1-3\""},
        {"keystore_ranges: {a: 5-4}", "c.yaml:2:22: keystore_ranges: a: 5-4 ends before it begins"},
        {"keystore_ranges: {a: 0-64}",
         "c.yaml:2:22: keystore_ranges: a: 0-64 is not within the validators, 0-63"},
        {"keystore_ranges: {a: 0-9, b: 20-29, c: 9-12}",
         "c.yaml:2:40: keystore_ranges: c: overlaps a (0-9)"},
        {"keystore_ranges: {b: 5-12, a: 0-5}",
         "c.yaml:2:31: keystore_ranges: a: overlaps b (5-12)"},
        {"keystore_ranges: {../up: 0-1}",
         "c.yaml:2:19: keystore_ranges: the name \"../up\" must be up to 64 letters, digits, '.', "
         "'_' or '-', not starting with '.'"},
        {"keystore_ranges: {7: 0-1}",
         "c.yaml:2:19: keystore_ranges: the name 7 must be up to 64 letters, digits, '.', '_' or "
         "'-', not starting with '.'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test::failure_of([&] {
                      settings_of("keystore_password: \"Hunter2-devnet\"\n" + std::string(c.yaml));
                  }),
                  c.message);
}

TEST(KeystoreSettings, BadPasswordsAreNeverShown) {
    const struct {
        std::string_view value;
        std::string_view problem;
    } cases[] = {
        {"1234", "must be text in quotes, not an integer"},
        {"[Hunter2-devnet]", "must be text in quotes, not a sequence"},
        {"\"\"", "must not be empty"},
        {R"("Hunter2\tdevnet")",
         "must not hold control characters (line breaks, tabs), which EIP-2335 removes before "
         "the KDF"},
        {R"("Hunter2\u0085devnet")",
         "must not hold control characters (line breaks, tabs), which EIP-2335 removes before "
         "the KDF"},
        {"\"Hunter2-devnet \"",
         "must not begin or end with a space, which some clients strip from their password files"},
    };
    for (const auto& c : cases) {
        const std::string message = test::failure_of(
            [&] { settings_of("keystore_password: " + std::string(c.value) + "\n"); });
        // The 32 characters are the file, line, column and key with the space after them. The
        // column is 20 because "keystore_password: " takes 19.
        EXPECT_EQ(message.substr(0, 32), "c.yaml:1:20: keystore_password: ") << message;
        EXPECT_NE(message.find(c.problem), std::string::npos) << message;
        // Searches the whole message, which works because neither the position, the key nor the
        // fixed wording contains any of these three texts.
        EXPECT_EQ(message.find("Hunter"), std::string::npos) << message;
        EXPECT_EQ(message.find("1234"), std::string::npos) << message;
        EXPECT_EQ(message.find("14"), std::string::npos) << message;  // not even its length
    }
}

// A bad keystore_kdf is normally quoted back, as "argon2" is above. Here the alias makes the
// password that bad value, so quoting it would print the password.
TEST(KeystoreSettings, PasswordIsASecretOfTheConfiguration) {
    EXPECT_TRUE(config::is_secret("keystore_password"));
    // A value reached through the password's anchor is described by its kind alone (and placed at
    // the anchor).
    EXPECT_EQ(test::failure_of([] {
                  settings_of("keystore_password: &p \"Hunter2-devnet\"\nkeystore_kdf: *p\n");
              }),
              "c.yaml:1:20: keystore_kdf: must be pbkdf2 or scrypt, not a string");
}

// The validator's index is the fourth part of the path. The second case is the largest 32-bit
// index, which must be written unsigned and not as -1.
TEST(SigningPath, IsEip2334sSigningKeyOfTheValidator) {
    EXPECT_EQ(signing_path(0), "m/12381/3600/0/0/0");
    EXPECT_EQ(signing_path(4294967295u), "m/12381/3600/4294967295/0/0");
}

}  // namespace
}  // namespace vardel::keystore
