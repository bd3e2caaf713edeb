/*
 * Checks the accounts that are built into a genesis state: their order, their fields and what
 * happens when two share an address. Most tests go through accounts_for, which turns a piece of
 * YAML into the deposit contract's address and returns the whole table as a JSON object. Order is
 * part of the result, so the tests compare keys by position as well as by name. The last test adds
 * the Amsterdam accounts to such a table and to one that already holds one of their addresses.
 */
#include "core/genesis/builtin_accounts.hpp"

#include <gtest/gtest.h>

#include "core/derivation/address.hpp"
#include "core/genesis/account.hpp"
#include "data/fork_accounts.hpp"
#include "test_support.hpp"
#include "tests/support/keys_of.hpp"

namespace vardel {
namespace {

// Listed in the order expected after the deposit contract. Letter case matters, because find is
// given these texts as exact keys.
const char* const SYSTEM_CONTRACTS[] = {
    "0x000F3df6D732807Ef1319fB7B8bB8522d0Beac02", "0x0000F90827F1C53a10cb7A02335B175320002935",
    "0x00000961Ef480Eb55e80D19ad83579A64c007002", "0x0000BBdDc7CE488642fb579F8B00f3a590007251"};

// The argument goes into the YAML as it stands, so the caller's quoting decides the type: a quoted
// address is text, while a bare 0x42 is the integer 66.
json::Object accounts_for(std::string_view yaml_address) {
    const config::Document doc =
        test::parse_config("deposit_contract_address: " + std::string(yaml_address));
    return builtin_accounts(doc.need("deposit_contract_address"), "deposit_contract_address");
}

TEST(BuiltinAccounts, TableOrderAndValues) {
    const json::Object accounts = accounts_for("\"0x4242424242424242424242424242424242424242\"");
    const std::vector<std::string> keys = test::keys_of(accounts);
    // 256 placeholders, one deposit contract and four system contracts make 261. A placeholder's
    // position is its address, so 171 is 0xab, and the deposit contract follows at 256.
    ASSERT_EQ(keys.size(), 261u);
    EXPECT_EQ(keys[0], "0x0000000000000000000000000000000000000000");
    EXPECT_EQ(keys[171], "0x00000000000000000000000000000000000000ab");
    EXPECT_EQ(keys[255], "0x00000000000000000000000000000000000000ff");
    EXPECT_EQ(keys[256], "0x4242424242424242424242424242424242424242");
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(keys[257 + i], SYSTEM_CONTRACTS[i]);

    EXPECT_EQ(test::compact(*accounts.find(keys[171])), R"({"balance": "1"})");
    const json::Object& deposit = accounts.find(keys[256])->as_object();
    EXPECT_EQ(test::keys_of(deposit), (std::vector<std::string>{"balance", "code", "storage"}));
    // Two characters for 0x, then two hex digits for each of 6358 bytes.
    EXPECT_EQ(deposit.find("code")->as_string().size(), 2u + 2 * 6358);
    const json::Object& beacon_roots = accounts.find(SYSTEM_CONTRACTS[0])->as_object();
    EXPECT_EQ(test::keys_of(beacon_roots), (std::vector<std::string>{"balance", "nonce", "code"}));
    EXPECT_EQ(beacon_roots.find("nonce")->as_string(), "1");
    const json::Object& withdrawals = accounts.find(SYSTEM_CONTRACTS[2])->as_object();
    EXPECT_EQ(test::keys_of(withdrawals),
              (std::vector<std::string>{"balance", "nonce", "code", "storage"}));
    EXPECT_EQ(test::compact(*withdrawals.find("storage")),
              "{\"0x" + std::string(64, '0') + "\": \"0x" + std::string(64, 'f') + "\"}");
}

TEST(BuiltinAccounts, DepositStorageIsTheZeroHashChain) {
    const json::Object accounts = accounts_for("\"0x4242424242424242424242424242424242424242\"");
    const json::Object& storage = accounts.find("0x4242424242424242424242424242424242424242")
                                      ->as_object()
                                      .find("storage")
                                      ->as_object();
    // The slots run from 0x22 to 0x40, which is 34 to 64, so there are 31. The first holds the
    // SHA-256 hash of 64 zero bytes. The all-zero hash of level 0, checked at the end, is not
    // among them.
    ASSERT_EQ(storage.size(), 31u);
    const json::Member& first = *storage.begin();
    const json::Member& last = *(storage.end() - 1);
    EXPECT_EQ(first.key.text(), "0x" + std::string(62, '0') + "22");
    EXPECT_EQ(first.value.as_string(),
              "0xf5a5fd42d16a20302798ef6ed309979b43003d2320d9f0e8ea9831a92759fb4b");
    EXPECT_EQ(last.key.text(), "0x" + std::string(62, '0') + "40");
    EXPECT_EQ(last.value.as_string(),
              "0x985e929f70af28d0bdd1a90a808f977f597c7c778c489e98d3bd8910d31ac0f7");
    EXPECT_EQ(zero_hash_hex(0), "0x" + std::string(64, '0'));
}

// Setting a key that is already there replaces the account but keeps its position, so each clash
// leaves 260 entries instead of 261. The zero address clashes with placeholder 0; a system
// contract's address is first taken by the deposit contract at 256 and then overwritten there.
TEST(BuiltinAccounts, DepositAddressSharesKeyRules) {
    struct Case {
        const char* yaml_address;
        std::size_t size;
        std::size_t deposit_position;
        const char* deposit_key;
    };
    const Case cases[] = {
        // The deposit contract takes a placeholder's place.
        {"\"0x0000000000000000000000000000000000000000\"", 260, 0,
         "0x0000000000000000000000000000000000000000"},
        // A system contract set later replaces the deposit contract at its position.
        {"\"0x000F3df6D732807Ef1319fB7B8bB8522d0Beac02\"", 260, 256,
         "0x000F3df6D732807Ef1319fB7B8bB8522d0Beac02"},
        // Another case is another key.
        {"\"0x000f3df6d732807ef1319fb7b8bb8522d0beac02\"", 261, 256,
         "0x000f3df6d732807ef1319fb7b8bb8522d0beac02"},
        {"null", 261, 256, "null"},
        {"0x42", 261, 256, "66"},
    };
    for (const Case& c : cases) {
        const json::Object accounts = accounts_for(c.yaml_address);
        const std::vector<std::string> keys = test::keys_of(accounts);
        EXPECT_EQ(keys.size(), c.size) << c.yaml_address;
        EXPECT_EQ(keys[c.deposit_position], c.deposit_key) << c.yaml_address;
    }
    const json::Object system_first =
        accounts_for("\"0x000F3df6D732807Ef1319fB7B8bB8522d0Beac02\"");
    // The deposit contract has storage and this system contract has none, so its absence proves
    // that the account was replaced whole, not merged.
    EXPECT_EQ(system_first.find("0x000F3df6D732807Ef1319fB7B8bB8522d0Beac02")
                  ->as_object()
                  .find("storage"),
              nullptr);
    // The key keeps its YAML type; comparing the text alone could not tell null from a quoted
    // "null".
    EXPECT_EQ(accounts_for("null").begin()[256].key.kind(), json::Key::Kind::null);
    EXPECT_EQ(accounts_for("0x42").begin()[256].key.kind(), json::Key::Kind::integer);
    EXPECT_EQ(test::failure_of([] { accounts_for("[1]"); }),
              "deposit_contract_address: a sequence cannot be a JSON object key");
}

// Amsterdam's accounts go after the others, written as the system contracts are, under their
// EIP-55 addresses; an address already held in any letter case keeps its account.
TEST(BuiltinAccounts, AmsterdamAccountsFollowTheOthers) {
    for (const data::ForkAccount& account : data::AMSTERDAM_ACCOUNTS) {
        derivation::Address bytes{};
        // Reads the address two hex digits at a time after the 0x: for i = 2 the digits start at
        // 6, and bF gives 191. Parsing drops the letter case, so checksum_text has to rebuild it
        // and a wrong capital in the table is caught.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(
                std::stoul(std::string(account.address.substr(2 + 2 * i, 2)), nullptr, 16));
        EXPECT_EQ(derivation::checksum_text(bytes), account.address);
    }
    json::Object accounts = accounts_for("\"0x4242424242424242424242424242424242424242\"");
    add_amsterdam_accounts(accounts);
    std::vector<std::string> keys = test::keys_of(accounts);
    // The 261 accounts from before plus three new ones, which therefore start at index 261.
    ASSERT_EQ(keys.size(), 264u);
    EXPECT_EQ(std::vector<std::string>(keys.begin() + 261, keys.end()),
              (std::vector<std::string>{"0x0000bFF46984e3725691FA540a8C7589300D8282",
                                        "0x000064D678505ad48F8cCb093BC65613800E8282",
                                        "0x4e59b44847b379578588920cA78FbF26c0B4956C"}));
    const json::Object& factory = accounts.find(keys[263])->as_object();
    EXPECT_EQ(test::keys_of(factory), (std::vector<std::string>{"balance", "nonce", "code"}));
    EXPECT_EQ(factory.find("balance")->as_string(), "0");
    EXPECT_EQ(factory.find("nonce")->as_string(), "1");
    // Skips the constant's first two characters and takes the next 138 hex digits, which are 69
    // bytes.
    EXPECT_EQ(factory.find("code")->as_string(),
              "0x" + std::string(data::EIP7997_FACTORY_HEX.substr(2, 2 * 69)));

    json::Object listed;
    // The same address as the factory's, but in lower case. Only the other two accounts are added,
    // giving three keys, and this one keeps its spelling, its place and its balance of 5.
    listed.set("0x4e59b44847b379578588920ca78fbf26c0b4956c", balance_only_account("5"));
    add_amsterdam_accounts(listed);
    keys = test::keys_of(listed);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0], "0x4e59b44847b379578588920ca78fbf26c0b4956c");
    EXPECT_EQ(test::compact(*listed.find(keys[0])), R"({"balance": "5"})");
}

}  // namespace
}  // namespace vardel
