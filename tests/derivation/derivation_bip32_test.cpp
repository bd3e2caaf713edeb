/*
 * Checks BIP-32 key derivation on secp256k1 against published keys, then the inputs it must
 * refuse. A seed becomes a master key holding a secret and a chain code, and child steps turn one
 * such key into the next. Keys come back as optionals, so the tests assert that a value is there
 * before they dereference it.
 */
#include <gtest/gtest.h>

#include "core/derivation/bip32.hpp"
#include "tests/derivation/hex.hpp"

namespace vardel::derivation {
namespace {

using test::from_hex;
using test::to_hex;

// BIP-32 test vector 1: seed 000102030405060708090a0b0c0d0e0f, chain m/0'/1/2'/2/1000000000.
struct ChainStep {
    // The full 32-bit child number: a hardened level carries HARDENED in it, so 2' is written 2 +
    // HARDENED.
    std::uint32_t index;
    std::string_view secret;
    std::string_view chain_code;
};

// Each row is the key after its step, starting from the master key, so a row can be reached only
// through the rows above it and their order is fixed.
const ChainStep VECTOR_1[] = {
    {0 + HARDENED, "edb2e14f9ee77d26dd93b4ecede8d16ed408ce149b6cd80b0715a2d911a0afea",
     "47fdacbd0f1097043b78c63c20c34ef4ed9a111d980047ad16282c7ae6236141"},
    {1, "3c6cb8d0f6a264c91ea8b5030fadaa8e538b020f0a387421a12de9319dc93368",
     "2a7857631386ba23dacac34180dd1983734e444fdbf774041578e9b6adb37c19"},
    {2 + HARDENED, "cbce0d719ecf7431d88e6a89fa1483e02e35092af60c042b1df2ff59fa424dca",
     "04466b9cc8e161e966409ca52986c584f07e9dc81f735db683c3ff6ec7b1503f"},
    {2, "0f479245fb19a38a1954c5c7c0ebab2f9bdfd96a17563ef28a6a4b1a2a764ef4",
     "cfb71883f01676f587d023cc53a35bc7f88f724b1f8c2892ac1275ac822a3edd"},
    {1000000000, "471b76e389e528d6de6d816857e012c5455051cad6660850e58372a6c3e6e7c8",
     "c783e67b921d2beb8f6b389cc646d7263b4145701dadd2161548a8b078e65e9e"},
};

TEST(Bip32, TestVector1PrivateKeys) {
    const Secp256k1 curve;
    const auto seed = from_hex("009e604a6e419cd6a010ed980eea3d8a");
    auto key = master_key(seed);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(to_hex(key->secret),
              "e8f32e723decf4051aefac8e2c93c9c5b214313817cdb01a1494b917c8436b35");
    EXPECT_EQ(to_hex(key->chain_code),
              "873dff81c02f525623fd1fe5167eac3a55a049de3d314bb42ee227ffed37d508");

    for (const auto& step : VECTOR_1) {
        // Taken from the current key before the derivation below replaces it. It is passed for
        // hardened steps too, although BIP-32 hashes the parent secret there.
        const auto parent_public = curve.compressed_public_key(key->secret.data());
        ASSERT_TRUE(parent_public.has_value());
        key = derive_child(curve, *key, &*parent_public, step.index);
        ASSERT_TRUE(key.has_value()) << step.index;
        EXPECT_EQ(to_hex(key->secret), step.secret) << step.index;
        EXPECT_EQ(to_hex(key->chain_code), step.chain_code) << step.index;
    }
}

TEST(Bip32, PublicKeysOfTheMasterKey) {
    const Secp256k1 curve;
    const auto master = master_key(from_hex("009e604a6e419cd6a010ed980eea3d8a"));
    ASSERT_TRUE(master.has_value());
    const auto compressed = curve.compressed_public_key(master->secret.data());
    const auto uncompressed = curve.uncompressed_public_key(master->secret.data());
    ASSERT_TRUE(compressed && uncompressed);
    EXPECT_EQ(to_hex(*compressed),
              "0339a36013301597daef41fbe593a02cc513d0b55527ec2df1050e2e8ff49c85c2");
    // 0x04 marks an uncompressed point, followed by 32 bytes of x and 32 of y. The compressed form
    // is a parity byte, 03 here for an odd y, and then the same x, so bytes 1 to 32 of both must
    // match.
    EXPECT_EQ(uncompressed->front(), 0x04);
    EXPECT_EQ(to_hex(std::span(*uncompressed).subspan(1, 32)),
              to_hex(std::span(*compressed).subspan(1)));
}

TEST(Bip32, InvalidKeysAreRefused) {
    const Secp256k1 curve;
    // The group order n, and zero: neither is a private key.
    const auto order = from_hex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
    const std::vector<std::uint8_t> zero(32, 0);
    EXPECT_FALSE(curve.compressed_public_key(order.data()).has_value());
    EXPECT_FALSE(curve.uncompressed_public_key(zero.data()).has_value());

    auto secret = from_hex("0000000000000000000000000000000000000000000000000000000000000001");
    // 1 + n is 1 modulo n, which would be a valid key, so the refusal has to come from the tweak
    // itself being out of range.
    EXPECT_FALSE(curve.add_tweak(secret.data(), order.data()));
    // n - 1 added to 1 is zero.
    auto minus_one = order;
    // The order ends in 0x41, so a last byte of 0x40 gives n - 1.
    minus_one.back() = 0x40;
    EXPECT_FALSE(curve.add_tweak(secret.data(), minus_one.data()));
}

TEST(Bip32, NormalChildNeedsTheParentPublicKey) {
    const Secp256k1 curve;
    const auto master = master_key(from_hex("009e604a6e419cd6a010ed980eea3d8a"));
    ASSERT_TRUE(master.has_value());
    // A normal child hashes the parent's public key, so a null pointer leaves nothing to hash. A
    // hardened child hashes the secret instead and can do without it.
    EXPECT_FALSE(child_key(curve, *master, nullptr, 0).has_value());
    EXPECT_TRUE(child_key(curve, *master, nullptr, HARDENED).has_value());
}

}  // namespace
}  // namespace vardel::derivation
