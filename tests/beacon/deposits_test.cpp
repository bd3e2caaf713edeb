// Genesis deposits against what @chainsafe/ssz 1.7.0, @chainsafe/bls-keygen 0.4.0 and
// @chainsafe/blst 0.2.11 give for the development mnemonic: credentials of each withdrawal type,
// the deposit domain of a devnet's genesis fork version, signatures and DepositData roots.
#include "beacon/deposits.hpp"

#include <gtest/gtest.h>

#include "beacon/validators.hpp"
#include "core/derivation/derivation.hpp"
#include "tests/derivation/hex.hpp"
#include "tests/support/failure_of.hpp"

namespace vardel::beacon {
namespace {

using derivation::test::from_hex;
using derivation::test::to_hex;

// These tests derive validator keys from a mnemonic, build and sign genesis deposits with them,
// and compare the results with fixed hex. The genesis fork version enters the deposit domain, the
// domain enters the signature, and the signature is part of the hashed DepositData, so an error
// early in that chain shows up in every later value. The last test checks which mnemonic in a
// configuration the key tree is built from.
constexpr Version DEVNET_GENESIS_VERSION{0x10, 0x00, 0x00, 0x38};

// The hex must decode to no more than an address holds, because the copy is bounded by the input
// alone.
ExecutionAddress address_of(std::string_view hex) {
    ExecutionAddress address{};
    const auto bytes = from_hex(hex);
    std::copy(bytes.begin(), bytes.end(), address.begin());
    return address;
}

TEST(Deposits, DomainOfTheGenesisForkVersion) {
    // A domain is the 4-byte domain type followed by the first 28 bytes of the fork data root,
    // which hashes the fork version with a validators root. Deposits use a zero validators root,
    // so their domain depends on the version alone.
    EXPECT_EQ(to_hex(compute_domain(DOMAIN_DEPOSIT, DEVNET_GENESIS_VERSION, ssz::Root{})),
              "030000000b41be4cdb34d183dddca5398337626dcdcfaf1720c1202d3b95f84e");
    // Mainnet's deposit domain, as the deposit tools of every client know it.
    EXPECT_EQ(to_hex(compute_domain(DOMAIN_DEPOSIT, Version{}, ssz::Root{})),
              "03000000f5a5fd42d16a20302798ef6ed309979b43003d2320d9f0e8ea9831a9");
}

// The index picks the validator's keys from the tree. The three strings are the expected hex of
// the 32-byte credentials, the 96-byte signature and the deposit's hash tree root.
struct DepositCase {
    std::uint32_t index;
    WithdrawalType type;
    const char* credentials;
    const char* signature;
    const char* root;
};

const DepositCase DEPOSIT_CASES[] = {
    {0, WithdrawalType::bls, "00b96d660dfd1fe0ff58bc8d944d96b72e904da5fdcf2ff0b95e700f9e381475",
     "ad340a2d714ef4401482fd47fd6494cd494e7a07dfa62376704d4bfaaf901d934aacee3234deb2ca48605e5cd82f"
     "f83917e6ee564de2fca75ac614f392dac7d0ec8077ed3d0b71fce6ae75e9ccd60f2bd3af7e17564562197a35470c"
     "4926e490",
     "3bc36eb766b6b8f0bcdfb5fcf6d7a44101a129d713e38758453bd9e7e63f2154"},
    {1, WithdrawalType::execution,
     "0100000000000000000000008943545177806ed17b9f23f0a21ee5948ecaa776",
     "b04c847d739c537959c59957c797b569db538f3f1d92b78135643a6230ece78e01d19ea92e3684ebf0c910f83e6d"
     "09770e57b8fbba797b273e7dea7ef582f12675c2ae112c4ad44157ca5f1ea175929ee9563e4befc25187b56016dc"
     "c7bfd8c4",
     "a54ceb1c04c0aa6d6fa0366e62128d6e69e4dfa701bb5b431714a9ac475998bc"},
    {2, WithdrawalType::compounding,
     "0200000000000000000000008943545177806ed17b9f23f0a21ee5948ecaa776",
     "b7e0dc30cd4ac6be93aa797b3ba5ea3be2c0853317e347be1fbb99b86eade4b2d48ed12a7054a547d31eba47deb7"
     "b8d205e100d867e0dba0dea3f58b8ff4b7f3d90e949a4e04b1031dd3b5265cb828b1c073246f67a82e89bd65ebec"
     "3a5d1546",
     "d6ad838de730d518b609ebdc6f853c66f65b7f3f81299c00241a95124ced973e"},
};

TEST(Deposits, SignedDepositsOfEachWithdrawalType) {
    const bls::ValidatorKeyTree tree(derivation::checked_seed(
        "test test test test test test test test test test test junk", ""));
    const ExecutionAddress address = address_of("8943545177806ED17B9F23F0a21ee5948eCaa776");
    for (const auto& c : DEPOSIT_CASES) {
        // The address is passed for all three types but only appears in the credentials of two.
        // Those are the type byte, 11 zero bytes and the 20 address bytes; the BLS type has a hash
        // after its type byte instead.
        const DepositData deposit = signed_deposit(tree.keys(c.index), c.type, address,
                                                   GENESIS_DEPOSIT_AMOUNT, DEVNET_GENESIS_VERSION);
        EXPECT_EQ(to_hex(deposit.withdrawal_credentials), c.credentials) << c.index;
        EXPECT_EQ(to_hex(deposit.signature), c.signature) << c.index;
        EXPECT_EQ(to_hex(hash_tree_root(deposit)), c.root) << c.index;

        const ssz::Bytes encoded = serialize(deposit);
        // 48 bytes of public key, 32 of credentials, 8 of amount and 96 of signature make 184. The
        // size is asserted first because the next checks read from raw offsets.
        ASSERT_EQ(encoded.size(), 184U);
        EXPECT_EQ(to_hex({encoded.data(), 48}), to_hex(deposit.pubkey));
        // The amount follows the key and the credentials, at 48 + 32 = 80. It is 32000000000 Gwei,
        // 0x773594000, written with the lowest byte first.
        EXPECT_EQ(to_hex({encoded.data() + 80, 8}), "0040597307000000");
    }
}

TEST(ValidatorKeyTree, FromValidatorMnemonicElseMnemonic) {
    constexpr std::string_view ABANDON =
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
        "about";
    constexpr std::string_view ZOO = "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo wrong";
    // Two configurations count as using the same mnemonic when validator 0 has the same public
    // signing key.
    const auto key_of = [](const std::string& yaml) {
        const config::Document config = config::Document::parse(yaml, "c.yaml");
        return bls::public_key(validator_key_tree(config).keys(0).signing);
    };
    const std::string mnemonic = "mnemonic: \"" + std::string(ABANDON) + "\"\n";
    const std::string validator_mnemonic = "validator_mnemonic: \"" + std::string(ZOO) + "\"\n";
    // With both keys present, validator_mnemonic wins although it comes second in the text. The
    // check after it shows that the two phrases really give different keys.
    EXPECT_EQ(key_of(mnemonic + validator_mnemonic), key_of(validator_mnemonic));
    EXPECT_NE(key_of(mnemonic + validator_mnemonic), key_of(mnemonic));
    // A number is refused, not converted to text or passed over in favour of the other key.
    const std::string message = test::failure_of([&] { key_of("validator_mnemonic: 12\n"); });
    EXPECT_EQ(message, "c.yaml:1:21: validator_mnemonic: must be text, not an integer");
    EXPECT_NE(test::failure_of([&] { key_of("x: 1\n"); }).find("mnemonic"), std::string::npos);
}

}  // namespace
}  // namespace vardel::beacon
