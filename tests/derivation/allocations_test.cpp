/*
 * Checks how the accounts of a genesis file are gathered from a configuration, and the exact
 * message when one is refused. Most tests hand YAML to allocate, which parses it, derives the
 * premine accounts from the mnemonic and then adds the two lists of accounts to an object that
 * already holds the template's. That order matters, because a later entry replaces an earlier one
 * with the same key text. Results are read through keys_of, account and balance_of, refusals
 * through failure_of. Key order is part of what is checked, so expected keys are written as
 * ordered vectors.
 */
#include "core/genesis/allocations.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/failure.hpp"
#include "tests/support/failure_of.hpp"
#include "tests/support/keys_of.hpp"

namespace vardel {
namespace {

// The last word differs because it carries the BIP-39 checksum: twelve times "test" is refused in
// the table of refusals below.
constexpr std::string_view DEV_MNEMONIC =
    "test test test test test test test test test test test junk";
// The addresses that DEV_MNEMONIC gives at m/44'/60'/0'/0/0 and m/44'/60'/0'/0/1. Their mixed case
// matters, since accounts are matched by exact key text.
constexpr std::string_view ACCOUNT_0 = "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266";
constexpr std::string_view ACCOUNT_1 = "0x70997970C51812dc3A010C7d01b50e0d17dc79C8";
// What expand_eth writes in place of ETH: one ether is 10^18 wei, so 1ETH becomes 1 and eighteen
// zeros.
constexpr std::string_view ZEROS_18 = "000000000000000000";
constexpr std::string_view PLACEHOLDER = "0x0000000000000000000000000000000000000000";

/// A container holding one placeholder account, as the template leaves it.
json::Object template_accounts() {
    json::Object placeholder;
    placeholder.set("balance", "1");
    json::Object accounts;
    accounts.set(std::string(PLACEHOLDER), std::move(placeholder));
    return accounts;
}

/// The premine and the listed accounts of `yaml`, added to `accounts`.
json::Object allocate(const std::string& yaml, json::Object accounts = template_accounts()) {
    const auto config = config::Document::parse(yaml, "cfg.yaml");
    // The premine goes first so that a listed account can override a derived one. Swapping these
    // two calls would let the derived balance win, and would change which missing key is reported
    // first.
    add_premine_accounts(accounts, config);
    add_listed_accounts(accounts, config);
    // The accounts view the configuration, which goes with this scope: the copy owns its text.
    return json::Object(accounts);
}

using test::failure_of;
using test::keys_of;

// A missing account is recorded as a test failure and read as an empty object, so the test goes on
// without following a null pointer. That object is static because a reference to it is returned.
// Otherwise the reference points into accounts, which must outlive it. The lookup uses a text key
// and does not find an integer key with the same digits.
const json::Object& account(const json::Object& accounts, std::string_view key) {
    const json::Value* value = accounts.find(json::Key(std::string(key)));
    EXPECT_NE(value, nullptr) << key;
    static const json::Object none;
    return value != nullptr ? value->as_object() : none;
}

std::string balance_of(const json::Object& accounts, std::string_view key) {
    const json::Value* balance = account(accounts, key).find("balance");
    return balance != nullptr ? std::string(balance->as_string()) : "<none>";
}

std::string with_mnemonic(std::string_view rest) {
    return "mnemonic: " + std::string(DEV_MNEMONIC) + "\n" + std::string(rest);
}

// The replacement works on text and parses no number: 0.5ETH keeps its point and gains eighteen
// zeros, and lower-case eth stays as it is. In ETETHH the search has to recover from the false
// start ET to find the ETH that begins at the third letter.
TEST(ExpandEth, ReplacesEachOccurrenceAsText) {
    const std::string z(ZEROS_18);
    const std::pair<std::string_view, std::string> cases[] = {
        {"1000ETH", "1000" + z},
        {"0.5ETH", "0.5" + z},
        {"1ETHETH", "1" + z + z},
        {"ETH", z},
        {"1eth", "1eth"},
        {"0x10", "0x10"},
        {"", ""},
        {"EETHH", "E" + z + "H"},
        {"ETETHH", "ET" + z + "H"},
        {"1 ETH", "1 " + z},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(expand_eth(input), expected) << input;
}

TEST(PremineAccounts, DerivedInOrderAfterTheTemplateAccounts) {
    // An address derived twice keeps its first place and takes the later balance.
    struct Case {
        std::string_view premine;
        std::string balance_0;
        std::string balance_1;
    };
    // In the second row, 44h/60h/0h is another spelling of 44'/60'/0', so the third path derives
    // account 0 again. Its balance goes from 1 to 3, account 1 keeps 2, and the order does not
    // change.
    const Case cases[] = {
        {"  m/44'/60'/0'/0/0: 1000000000ETH\n  \"m/44'/60'/0'/0/1\": '5'\n",
         "1000000000" + std::string(ZEROS_18), "5"},
        {"  m/44'/60'/0'/0/0: '1'\n  m/44'/60'/0'/0/1: '2'\n  m/44h/60h/0h/0/0: '3'\n", "3", "2"},
    };
    for (const Case& c : cases) {
        // Both lists are given, though empty, because allocate refuses a configuration that lacks
        // either key.
        const auto accounts = allocate(with_mnemonic("el_premine:\n" + std::string(c.premine) +
                                                     "el_premine_addrs: {}\n"
                                                     "additional_preloaded_contracts: {}\n"));
        EXPECT_EQ(keys_of(accounts),
                  (std::vector<std::string>{std::string(PLACEHOLDER), std::string(ACCOUNT_0),
                                            std::string(ACCOUNT_1)}))
            << c.premine;
        EXPECT_EQ(balance_of(accounts, ACCOUNT_0), c.balance_0) << c.premine;
        EXPECT_EQ(balance_of(accounts, ACCOUNT_1), c.balance_1) << c.premine;
        // A derived account holds its balance and nothing else.
        EXPECT_EQ(account(accounts, ACCOUNT_0).size(), 1U) << c.premine;
    }
}

// The mnemonic is looked up when there is a path to derive. With one path and no mnemonic the same
// configuration is refused, as the table of refusals shows.
TEST(PremineAccounts, EmptyPremineNeedsNoMnemonic) {
    const auto accounts =
        allocate("el_premine: {}\nel_premine_addrs: {}\nadditional_preloaded_contracts: {}\n");
    EXPECT_EQ(keys_of(accounts), std::vector<std::string>{std::string(PLACEHOLDER)});
}

TEST(ListedAccounts, PrecedenceByExactKeyText) {
    // The same address as ACCOUNT_0 in lower case. Keys are compared as text, so it becomes an
    // account of its own beside the mixed-case one.
    const std::string lower = "0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266";
    const auto accounts =
        allocate(with_mnemonic("el_premine:\n"
                               "  m/44'/60'/0'/0/0: '1'\n"
                               "  m/44'/60'/0'/0/1: '1'\n"
                               "el_premine_addrs:\n"
                               "  '" +
                               std::string(ACCOUNT_0) +
                               "': '2'\n"
                               "  '" +
                               lower +
                               "': '3'\n"
                               "  '" +
                               std::string(PLACEHOLDER) +
                               "': '4'\n"
                               "  '0xabc': '5'\n"
                               "additional_preloaded_contracts:\n"
                               "  '0xabc': {balance: '6', code: '0x00'}\n"
                               "  '" +
                               std::string(ACCOUNT_1) + "': '7'\n"));
    // A replaced account keeps the place of its first appearance: the placeholder from the
    // template, then accounts 0 and 1 from the premine, then the two new keys. The balances show
    // the order of precedence: 0xabc gets 5 from el_premine_addrs and then 6 from
    // additional_preloaded_contracts, while account 1 goes from 1 to 7. The key 0xabc also shows
    // that the length of an address is not checked.
    EXPECT_EQ(keys_of(accounts),
              (std::vector<std::string>{std::string(PLACEHOLDER), std::string(ACCOUNT_0),
                                        std::string(ACCOUNT_1), lower, "0xabc"}));
    EXPECT_EQ(balance_of(accounts, PLACEHOLDER), "4");
    EXPECT_EQ(balance_of(accounts, ACCOUNT_0), "2");
    EXPECT_EQ(balance_of(accounts, ACCOUNT_1), "7");
    EXPECT_EQ(balance_of(accounts, lower), "3");
    EXPECT_EQ(balance_of(accounts, "0xabc"), "6");
    EXPECT_EQ(keys_of(account(accounts, "0xabc")), (std::vector<std::string>{"balance", "code"}));
}

// Replacing an account swaps the whole object and merges nothing: code and nonce go, although the
// new entry gives just a balance.
TEST(ListedAccounts, ReplacedAccountLosesItsOtherMembers) {
    json::Object contract;
    contract.set("balance", "0");
    contract.set("code", "0x3373");
    contract.set("nonce", "0x1");
    json::Object accounts;
    accounts.set("0x000F3df6D732807Ef1319fB7B8bB8522d0Beac02", std::move(contract));
    // The object is moved into allocate and the result assigned back, so accounts must not be read
    // in between.
    accounts = allocate(
        "el_premine: {}\nadditional_preloaded_contracts: {}\n"
        "el_premine_addrs: {'0x000F3df6D732807Ef1319fB7B8bB8522d0Beac02': 1ETH}\n",
        std::move(accounts));
    EXPECT_EQ(keys_of(account(accounts, "0x000F3df6D732807Ef1319fB7B8bB8522d0Beac02")),
              std::vector<std::string>{"balance"});
}

// Values keep their kind and spelling, but the members do not follow the file: account 0x03 lists
// them as other, nonce, storage, code, balance and gets balance, code, storage, nonce. The unknown
// member other is dropped. ETH is expanded inside a longer balance text too.
TEST(ListedAccounts, MappingEntriesCopyTheirMembersVerbatim) {
    const auto accounts = allocate(
        "el_premine: {}\n"
        "el_premine_addrs:\n"
        "  '0x01': 5ETH and more\n"
        "  '0x02': {balance: '1', code: null, nonce: '0x1', secretKey: '0x45'}\n"
        "additional_preloaded_contracts:\n"
        "  '0x03':\n"
        "    other: 9\n"
        "    nonce: 1\n"
        "    storage: {'0x01': '0x02', '0x00': '0x03'}\n"
        "    code: '0x6000'\n"
        "    balance: '0'\n");
    const std::string z(ZEROS_18);
    EXPECT_EQ(keys_of(account(accounts, "0x01")), std::vector<std::string>{"balance"});
    EXPECT_EQ(balance_of(accounts, "0x01"), "5" + z + " and more");

    const json::Object& second = account(accounts, "0x02");
    EXPECT_EQ(keys_of(second), (std::vector<std::string>{"balance", "code", "nonce", "secretKey"}));
    // A null member is kept as null instead of being left out.
    EXPECT_TRUE(second.find("code")->is_null());
    EXPECT_EQ(second.find("nonce")->as_string(), "0x1");

    const json::Object& third = account(accounts, "0x03");
    EXPECT_EQ(keys_of(third), (std::vector<std::string>{"balance", "code", "storage", "nonce"}));
    // An unquoted 1 stays an integer, whereas the quoted '0x1' of the account before stays text.
    EXPECT_EQ(third.find("nonce")->kind(), json::Kind::integer);
    EXPECT_EQ(third.find("nonce")->as_integer(), 1);
    // The keys inside storage keep the order of the file and are not sorted.
    EXPECT_EQ(keys_of(third.find("storage")->as_object()),
              (std::vector<std::string>{"0x01", "0x00"}));
}

// YAML reads an unquoted 0x10 as the number 16, so the key has the integer kind with the decimal
// text "16". A text key with the same digits is a different key and finds nothing.
TEST(ListedAccounts, UnquotedHexAddressIsAnIntegerKey) {
    const auto accounts = allocate(
        "el_premine: {}\nadditional_preloaded_contracts: {}\nel_premine_addrs: {0x10: '1'}\n");
    const json::Key integer_key(json::Key::Kind::integer, "16");
    ASSERT_NE(accounts.find(integer_key), nullptr);
    EXPECT_EQ(accounts.find(json::Key("16")), nullptr);
}

TEST(AllocationRefusals, NameTheKeyAndNeverTheMnemonic) {
    const std::string lists = "el_premine_addrs: {}\nadditional_preloaded_contracts: {}\n";
    // One path is enough to make the mnemonic necessary, so the rows that use this reach the
    // mnemonic checks.
    const std::string premine_0 = "el_premine: {m/44'/60'/0'/0/0: '1'}\n";
    struct Case {
        std::string yaml;
        std::string_view message;
    };
    const Case cases[] = {
        {lists, "cfg.yaml: missing key el_premine"},
        {"el_premine:\n" + lists, "cfg.yaml:1:12: el_premine: must be a mapping, not null"},
        {"el_premine: [a]\n" + lists,
         "cfg.yaml:1:13: el_premine: must be a mapping, not a sequence"},
        {premine_0 + lists, "cfg.yaml: missing key mnemonic"},
        {"mnemonic: 1\n" + premine_0 + lists,
         "cfg.yaml:1:11: mnemonic: must be a string, a BIP-39 mnemonic, not an integer"},
        {"mnemonic: test test test test test test test test test test test test\n" + premine_0 +
             lists,
         "cfg.yaml:1:11: mnemonic: not a valid BIP-39 mnemonic: its checksum does not match (a "
         "word is wrong or out of place)"},
        {with_mnemonic("el_premine: {m/44'/60'/0'/0/x: '1'}\n" + lists),
         "cfg.yaml:2:14: el_premine: derivation path \"m/44'/60'/0'/0/x\" is malformed: level 5 is "
         "not a decimal index, optionally followed by ' for hardened"},
        {with_mnemonic("el_premine: {m/44'/60'/0'/0/0: 1000}\n" + lists),
         "cfg.yaml:2:32: el_premine.m/44'/60'/0'/0/0: balance must be a string such as 1000ETH, "
         "not 1000 (quote bare digits)"},
        {with_mnemonic("el_premine: {m/44'/60'/0'/0/0: 1ETH}\nel_premine_addrs:\n"
                       "additional_preloaded_contracts: {}\n"),
         "cfg.yaml:3:18: el_premine_addrs: must be a mapping, not null"},
        {"el_premine: {}\nel_premine_addrs: {}\n",
         "cfg.yaml: missing key additional_preloaded_contracts"},
        {"el_premine: {}\nadditional_preloaded_contracts: {}\nel_premine_addrs:\n"
         "  '0xabc': {code: '0x00'}\n",
         "cfg.yaml:4:3: el_premine_addrs.0xabc: an account mapping needs a balance member"},
        {"el_premine: {}\nadditional_preloaded_contracts: {}\nel_premine_addrs:\n"
         "  '0xabc': {balance: 1000}\n",
         "cfg.yaml:4:3: el_premine_addrs.0xabc: balance must be a string such as 1000ETH, not 1000 "
         "(quote bare digits)"},
        {"el_premine: {}\nadditional_preloaded_contracts: {}\nel_premine_addrs:\n"
         "  '0xabc': 1000\n",
         "cfg.yaml:4:3: el_premine_addrs.0xabc: must be a balance text or a mapping with a "
         "balance, not 1000"},
        {"el_premine: {}\nel_premine_addrs: {}\nadditional_preloaded_contracts:\n"
         "  '0xabc':\n",
         "cfg.yaml:4:3: additional_preloaded_contracts.0xabc: must be a balance text or a mapping "
         "with a balance, not null"},
        {"el_premine: {}\nel_premine_addrs: {}\nadditional_preloaded_contracts:\n"
         "  '0xabc': ['1']\n",
         "cfg.yaml:4:3: additional_preloaded_contracts.0xabc: must be a balance text or a mapping "
         "with a balance, not a sequence"},
    };
    for (const auto& c : cases) {
        const std::string message = failure_of([&] { allocate(c.yaml); });
        EXPECT_EQ(message, c.message) << c.yaml;
    }
}

TEST(AllocationRefusals, SecretsAppearByKindAlone) {
    // Words that no message text holds, and a key whose every 8 hex digits are telling.
    const std::string phrase =
        "abandon ability able about above absent absorb abstract absurd "
        "abuse access accident";
    const std::string secret = "0x10e7078873193e0bb945355ddf683b60f5a728f4b86e161060380a283a79973";
    const std::string lists = "el_premine_addrs: {}\nadditional_preloaded_contracts: {}\n";
    const std::string premine_0 = "el_premine: {m/44'/60'/0'/0/0: '1'}\n";
    const std::string entry_head =
        "el_premine: {}\nadditional_preloaded_contracts: {}\nel_premine_addrs:\n  '0x01': ";
    struct Case {
        std::string yaml;
        std::string_view message;
    };
    // The phrase is put where a message might be tempted to quote it: in a sequence, as the key of
    // a mapping, and one word short, since cutting at the last space leaves 11 of 12 words. The
    // last two rows fail inside secretKey itself, and their messages give a position instead of
    // the content: column 37 is where the anchor &k starts, column 40 the bracket of the sequence
    // used as a key.
    const Case cases[] = {
        {"mnemonic: [" + phrase + "]\n" + premine_0 + lists,
         "cfg.yaml:1:11: mnemonic: must be a string, a BIP-39 mnemonic, not a sequence"},
        {"mnemonic: {" + phrase + "}\n" + premine_0 + lists,
         "cfg.yaml:1:11: mnemonic: must be a string, a BIP-39 mnemonic, not a mapping"},
        {"mnemonic: !!str\n" + premine_0 + lists,
         "cfg.yaml:1:11: mnemonic: not a valid BIP-39 mnemonic: it has 0 words; BIP-39 allows 12, "
         "15, 18, 21 or 24"},
        {"mnemonic: " + phrase.substr(0, phrase.rfind(' ')) + "\n" + premine_0 + lists,
         "cfg.yaml:1:11: mnemonic: not a valid BIP-39 mnemonic: it has 11 words; BIP-39 allows 12, "
         "15, 18, 21 or 24"},
        {entry_head + "{secretKey: '" + secret + "'}\n",
         "cfg.yaml:4:3: el_premine_addrs.0x01: an account mapping needs a balance member"},
        {entry_head + "{balance: 1, secretKey: '" + secret + "'}\n",
         "cfg.yaml:4:3: el_premine_addrs.0x01: balance must be a string such as 1000ETH, not 1 "
         "(quote bare digits)"},
        {entry_head + "{balance: '1', secretKey: &k ['" + secret + "', *k]}\n",
         "cfg.yaml:4:3: el_premine_addrs.0x01.secretKey: the value contains itself (the sequence "
         "at line 4, column 37)"},
        {entry_head + "{balance: '1', secretKey: {? ['" + secret + "'] : 1}}\n",
         "cfg.yaml:4:3: el_premine_addrs.0x01.secretKey: the key at line 4, column 40 is a "
         "sequence, which cannot be a JSON object key"},
    };
    for (const auto& c : cases) {
        const std::string message = failure_of([&] { allocate(c.yaml); });
        EXPECT_EQ(message, c.message) << c.yaml;
        // Each word is searched for by itself, so a message that quoted part of the phrase would
        // fail as well.
        std::istringstream words(phrase);
        for (std::string word; words >> word;)
            EXPECT_EQ(message.find(word), std::string::npos) << word << " in " << message;
        // Slides a window of 8 digits over the key, starting after 0x, so a shortened quotation is
        // caught too. The bound keeps each window at its full length.
        for (std::size_t i = 2; i + 8 <= secret.size(); ++i)
            EXPECT_EQ(message.find(secret.substr(i, 8)), std::string::npos) << message;
    }
}

TEST(AllocationRefusals, BalancesRepeatedThroughAliasesCountAcrossEntries) {
    // A 64 KiB balance text given once and repeated by 1025 aliases: 1025 × 64 KiB > 64 MiB.
    // The listed accounts share one budget between their two keys.
    const std::string text(std::size_t{64} << 10, '1');
    std::string premine = "el_premine:\n  m/0: &b '" + text + "'\n";
    std::string listed = "el_premine_addrs:\n  '0x0': &b '" + text + "'\n";
    for (int i = 1; i <= 1025; ++i) {
        premine += "  m/" + std::to_string(i) + ": *b\n";
        // Splits the aliases into 512 under the first key and 513 under the second. Neither part
        // passes 64 MiB alone, so the refusal depends on the shared budget.
        if (i == 513) listed += "additional_preloaded_contracts:\n";
        listed += "  '0x" + std::to_string(i) + "': {balance: *b}\n";
    }
    // 1024 repeats make exactly 64 MiB and still fit, so the refusal comes at the 1025th; the
    // anchored text itself is not counted. Position 3:8 is that of the anchored value, which the
    // alias stands for, while the key named is the one that went over.
    EXPECT_EQ(failure_of([&] { allocate(with_mnemonic(premine + "el_premine_addrs: {}\n")); }),
              "cfg.yaml:3:8: el_premine.m/1025: its aliases repeat more than 64 MiB of text");
    EXPECT_EQ(failure_of([&] { allocate("el_premine: {}\n" + listed); }),
              "cfg.yaml:1029:3: additional_preloaded_contracts.0x1025: its aliases repeat more "
              "than 64 MiB of text");
}

TEST(AllocationRefusals, BalancesRepeatedThroughAliasesCountAsWritten) {
    // 12 KiB of ETH is written as 72 KiB of digits: 911 repeats pass 64 MiB as written, though
    // their text in the file is under 11 MiB.
    std::string text;
    for (int i = 0; i < 4096; ++i)
        text += "ETH";
    std::string premine = "el_premine:\n  m/0: &b '" + text + "'\n";
    std::string listed = "el_premine_addrs:\n  '0x0': &b '" + text + "'\n";
    for (int i = 1; i <= 911; ++i) {
        premine += "  m/" + std::to_string(i) + ": *b\n";
        listed += "  '0x" + std::to_string(i) + "': {balance: *b}\n";
    }
    // 910 repeats of 72 KiB make 65520 KiB, just under the 65536 KiB allowed, so the 911th is the
    // first to go over.
    EXPECT_EQ(failure_of([&] { allocate(with_mnemonic(premine + "el_premine_addrs: {}\n")); }),
              "cfg.yaml:3:8: el_premine.m/911: its aliases repeat more than 64 MiB of text");
    EXPECT_EQ(failure_of([&] { allocate("el_premine: {}\n" + listed); }),
              "cfg.yaml:914:3: el_premine_addrs.0x911: its aliases repeat more than 64 MiB of "
              "text");
}

TEST(AllocationRefusals, DerivationWorkIsBoundedByThePaths) {
    // Paths 255 levels deep: 16 that share nothing derive 4080 keys, within 4096 + 8 × 17; the
    // 17th would pass it. The same paths sharing all but their last index derive 271 keys.
    const auto deep_path = [](int first, int last) {
        // One level for the first index, 253 zeros from the loop and one level for the last index
        // make 255.
        std::string path = "m/" + std::to_string(first);
        for (int level = 2; level < 255; ++level)
            path += "/0";
        return path + "/" + std::to_string(last);
    };
    std::string apart = "el_premine:\n";
    std::string shared = apart;
    for (int i = 0; i < 17; ++i) {
        apart += "  " + deep_path(i, 0) + ": '1'\n";
        shared += "  " + deep_path(0, i) + ": '1'\n";
    }
    EXPECT_EQ(failure_of([&] { allocate(with_mnemonic(apart + "el_premine_addrs: {}\n")); }),
              "cfg.yaml:19:3: el_premine: derivation path \"m/16/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/"
              "0/0\"... takes the run past its limit of derived keys (8 for each "
              "premine path and 4096 more; a path reuses the keys of the prefix that it shares "
              "with the path before it)");
    const std::string rest = "el_premine_addrs: {}\nadditional_preloaded_contracts: {}\n";
    // The first path derives 255 keys and each of the other 16 adds one, as it reuses the prefix
    // of the path before it. The result is 17 accounts and the placeholder.
    EXPECT_EQ(keys_of(allocate(with_mnemonic(shared + rest))).size(), 18U);
}

}  // namespace
}  // namespace vardel
