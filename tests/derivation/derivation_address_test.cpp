/*
 * Checks the route from a phrase to an Ethereum address from the bottom up: first the Keccak-256
 * hash, then the mixed-case address text, then whole derivations through KeyTree. Expected values
 * are fixed literals, except in the cache test, which compares one long-lived tree with
 * derive_address. The KeyTree tests share the phrase in DEV_MNEMONIC.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "core/derivation/address.hpp"
#include "core/derivation/derivation.hpp"
#include "core/failure.hpp"
#include "tests/derivation/hex.hpp"

namespace vardel::derivation {
namespace {

using test::from_hex;

constexpr std::string_view DEV_MNEMONIC =
    "test test test test test test test test test test test junk";

TEST(Keccak, IsKeccakNotSha3) {
    // The empty input already tells the two hashes apart, because Keccak-256 and SHA3-256 pad the
    // message differently.
    EXPECT_EQ(test::to_hex(keccak_256({})),
              "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
    const std::string_view abc = "abc";
    EXPECT_EQ(test::to_hex(keccak_256(
                  std::span(reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()))),
              "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45");
}

TEST(Eip55, PublishedExamples) {
    const std::string_view examples[] = {
        "0x52908400098527886E0F7030069857D2E4169EE7", "0x8617E340B3D01FA5F11F306F4090FD50E238070D",
        "0xde709f2102306220921060314715629080e2fb77", "0x27b1fdb04752bbc536007a920d24acb045561c26",
        "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed", "0xfB6916095ca1df60bB79Ce92cE3Ea74c37c5d359",
        "0xdbF03B407c01E7cD3CBea99509d93f8DDDC8C6FB", "0xD1220A0cf47c7B9Be7A2E6BA89F429762e7b9aDb",
    };
    for (const auto example : examples) {
        // Drops the "0x", which from_hex would otherwise decode as a byte. Decoding also folds
        // letter case, so the expected capitals can come back only from checksum_text.
        const auto bytes = from_hex(example.substr(2));
        Address address;
        // std::copy does not check its destination, so the sizes must agree before it runs.
        ASSERT_EQ(bytes.size(), address.size());
        std::copy(bytes.begin(), bytes.end(), address.begin());
        EXPECT_EQ(checksum_text(address), example);
    }
}

TEST(KeyTree, DevelopmentMnemonicAccounts) {
    struct Case {
        std::string_view path;
        std::string_view address;
    };
    // The last two rows spell an earlier path differently: "h" marks a hardened level as the
    // apostrophe does, and "01" is index 1. Both must reach the address of m/44'/60'/0'/0/1.
    const Case cases[] = {
        {"m/44'/60'/0'/0/0", "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266"},
        {"m/44'/60'/0'/0/1", "0x70997970C51812dc3A010C7d01b50e0d17dc79C8"},
        {"m/44'/60'/0'/0/2", "0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC"},
        {"m/44'/60'/0'/0/9", "0xa0Ee7A142d267C1f36714E4a8F75612F20a79720"},
        {"m/44h/60h/0h/0/1", "0x70997970C51812dc3A010C7d01b50e0d17dc79C8"},
        {"m/44'/60'/0'/0/01", "0x70997970C51812dc3A010C7d01b50e0d17dc79C8"},
    };
    KeyTree tree(DEV_MNEMONIC, "");
    for (const auto& c : cases)
        EXPECT_EQ(tree.address(c.path), c.address) << c.path;
    EXPECT_EQ(derive_address(DEV_MNEMONIC, "", "m/44'/60'/0'/0/0"),
              "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266");
}

// BIP-32 test vector 1's master key is not a mnemonic's, so the tree is checked against itself:
// whatever order paths come in, the cache must give what a fresh tree gives.
TEST(KeyTree, CachedParentsGiveWhatFreshTreesGive) {
    // The order mixes siblings, a second account, prefixes of earlier paths, a path below one
    // already used, and repeats. 2147483647 is 2^31 - 1, the largest index a level can hold; its
    // hardened twin differs just in the top bit, so a cache that ignored that bit would mix the
    // two up.
    const std::string_view paths[] = {
        "m/44'/60'/0'/0/5",
        "m/44'/60'/1'/0/0",
        "m/44'/60'/0'/0/6",
        "m/44'/60'/0'/1/6",
        "m/44'/60'/0'",
        "m",
        "m/0",
        "m/44'/60'/0'/0/5/7",
        "m/44'/60'/0'/0/5",
        "m/2147483647",
        "m/2147483647'",
        "m/44'/60'/0'/0/5",
    };
    KeyTree shared(DEV_MNEMONIC, "");
    for (const auto path : paths)
        EXPECT_EQ(shared.address(path), derive_address(DEV_MNEMONIC, "", path)) << path;
}

TEST(KeyTree, PassphraseChangesTheAccounts) {
    // BIP-39's reference phrase with its passphrase "TREZOR", and the development phrase with
    // the same passphrase, at the first Ethereum account.
    constexpr std::string_view REFERENCE =
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
        "about";
    EXPECT_EQ(KeyTree(REFERENCE, "TREZOR").address("m/44'/60'/0'/0/0"),
              "0x9c32F71D4DB8Fb9e1A58B0a80dF79935e7256FA6");
    EXPECT_EQ(KeyTree(DEV_MNEMONIC, "TREZOR").address("m/44'/60'/0'/0/0"),
              "0x9313778B3753108128B9c476EBDd42FbD566F4Ed");
    // The bytes c3 a4 are UTF-8 for one non-ASCII letter. The constructor itself must throw, since
    // no path is asked for.
    EXPECT_THROW(KeyTree(DEV_MNEMONIC, "p\xc3\xa4ss"), Failure);
}

}  // namespace
}  // namespace vardel::derivation
