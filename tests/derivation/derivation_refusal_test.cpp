/*
 * Pins the messages KeyTree gives when it refuses a phrase or a path. A bad phrase fails in the
 * constructor and a bad path fails in address(), and failure_of hands back the message of either
 * for comparison. Both calls accept a text naming the place in the configuration, which then opens
 * the message. The tests also require that words of the phrase stay out of the messages and that
 * odd characters of a path are shown escaped.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/derivation/derivation.hpp"
#include "core/failure.hpp"
#include "tests/support/failure_of.hpp"

namespace vardel::derivation {
namespace {

constexpr std::string_view DEV_MNEMONIC =
    "test test test test test test test test test test test junk";

using test::failure_of;

TEST(KeyTreeRefusal, InvalidMnemonicsSayWhyWithoutEchoingThePhrase) {
    struct Case {
        std::string phrase;
        // The beginning of the expected message. Some rows stop early, such as "it has 0 words",
        // and leave the rest of the sentence unchecked.
        std::string_view message;
    };
    // Both first rows have twelve known words, so only the checksum can refuse them; the second
    // has the valid phrase's words in another order. A comma does not separate words, so
    // "test,test" counts as one unknown word at position 1.
    const Case cases[] = {
        {"test test test test test test test test test test test test",
         "cfg.yaml:2:11: mnemonic: not a valid BIP-39 mnemonic: its checksum does not match"},
        {"test test test test test test test test test test junk test",
         "cfg.yaml:2:11: mnemonic: not a valid BIP-39 mnemonic: its checksum does not match"},
        {"test test test test test test test test test test test",
         "cfg.yaml:2:11: mnemonic: not a valid BIP-39 mnemonic: it has 11 words; BIP-39 allows "
         "12, 15, 18, 21 or 24"},
        {"", "cfg.yaml:2:11: mnemonic: not a valid BIP-39 mnemonic: it has 0 words"},
        {"test test test test test test test test test test test junk junk",
         "cfg.yaml:2:11: mnemonic: not a valid BIP-39 mnemonic: it has 13 words"},
        {"test test testy test test test test test test test test junk",
         "cfg.yaml:2:11: mnemonic: not a valid BIP-39 mnemonic: word 3 is not in the BIP-39 "
         "English word list"},
        {"test test test test test test test test test test test Junk",
         "cfg.yaml:2:11: mnemonic: not a valid BIP-39 mnemonic: word 12 is not in the BIP-39 "
         "English word list (words are written in lowercase)"},
        {"test,test test test test test test test test test test test junk",
         "cfg.yaml:2:11: mnemonic: not a valid BIP-39 mnemonic: word 1 is not in the BIP-39 "
         "English word list"},
    };
    for (const auto& c : cases) {
        const std::string message =
            failure_of([&] { KeyTree tree(c.phrase, "", "cfg.yaml:2:11: mnemonic"); });
        // rfind with start 0 can match only at the beginning, so a result of 0 means that the
        // message starts with the expected text.
        EXPECT_EQ(message.rfind(c.message, 0), 0U) << c.phrase << "\n" << message;
        // No word of the phrase, let alone the phrase, appears in the message.
        std::istringstream words(c.phrase);
        // The search finds substrings, so the fixed wording of the messages must not contain
        // "test" or "junk" even inside a longer word. For the empty phrase the loop does not run.
        for (std::string word; words >> word;)
            EXPECT_EQ(message.find(word), std::string::npos) << word << " in " << message;
    }
}

TEST(KeyTreeRefusal, MalformedPathsAreNamed) {
    struct Case {
        std::string_view path;
        std::string_view problem;
    };
    // Levels are counted from 1 after "m", so "m/44'/60'/" has an empty level 3. A sign, a space,
    // a second apostrophe or a capital H makes a level not decimal. The large numbers must be
    // refused and not wrapped: 4294967296 is 2^32 and would become 0 in 32 bits, and the longest
    // one does not fit 64 bits either.
    const Case cases[] = {
        {"", "it must begin with \"m\""},
        {"M/44'/60'", "it must begin with \"m\""},
        {"44'/60'/0'/0/0", "it must begin with \"m\""},
        {"/44'/60'", "it must begin with \"m\""},
        {" m/44'", "it must begin with \"m\""},
        {"m44'", "\"/\" must separate \"m\" and each level"},
        {"m/", "level 1 is empty"},
        {"m//0", "level 1 is empty"},
        {"m/44'/60'/", "level 3 is empty"},
        {"m/44'/-1", "level 2 is not a decimal index"},
        {"m/+1", "level 1 is not a decimal index"},
        {"m/ 1", "level 1 is not a decimal index"},
        {"m/1 ", "level 1 is not a decimal index"},
        {"m/1''", "level 1 is not a decimal index"},
        {"m/'", "level 1 is not a decimal index"},
        {"m/1H", "level 1 is not a decimal index"},
        {"m/0x10", "level 1 is not a decimal index"},
        {"m/1.5", "level 1 is not a decimal index"},
        {"m/44'/60'/0'/0/0\n", "level 5 is not a decimal index"},
        {"m/2147483648", "level 1 is 2^31 or more"},
        {"m/2147483648'", "level 1 is 2^31 or more"},
        {"m/4294967296", "level 1 is 2^31 or more"},
        {"m/99999999999999999999999999", "level 1 is 2^31 or more"},
    };
    // One tree serves every row, so the check after the loop also shows that refusals left no
    // damage behind.
    KeyTree tree(DEV_MNEMONIC, "");
    for (const auto& c : cases) {
        const std::string message =
            failure_of([&] { tree.address(c.path, "cfg.yaml:4:3: el_premine"); });
        EXPECT_EQ(message.rfind("cfg.yaml:4:3: el_premine: derivation path \"", 0), 0U)
            << c.path << "\n"
            << message;
        EXPECT_NE(message.find(std::string(" is malformed: ") + std::string(c.problem)),
                  std::string::npos)
            << c.path << "\n"
            << message;
        // One row ends its path in a line feed, which must be escaped so that the message stays on
        // one line.
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        // "junk" is the one word of the phrase that differs from the others, so finding it would
        // mean the phrase had leaked.
        EXPECT_EQ(message.find("junk"), std::string::npos) << message;
    }
    // A refused path leaves the tree usable.
    EXPECT_EQ(tree.address("m/44'/60'/0'/0/0"), "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266");
}

TEST(KeyTreeRefusal, PathTextIsQuotedVisibly) {
    KeyTree tree(DEV_MNEMONIC, "");
    // The path holds a quote, a backslash and a tab, and each comes out as a backslash escape.
    // With no place given, the message begins directly with "derivation path".
    EXPECT_EQ(failure_of([&] { tree.address("m/\"1\\\t"); }),
              "derivation path \"m/\\\"1\\\\\\t\" is malformed: level 1 is not a decimal index, "
              "optionally followed by ' for hardened");
}

}  // namespace
}  // namespace vardel::derivation
