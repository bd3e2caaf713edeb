// BIP-32 private key derivation over secp256k1.
#pragma once

#include <cryptopp/secblock.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

struct secp256k1_context_struct;

namespace vardel::derivation {

/// Indexes from 2^31 on are hardened children.
constexpr std::uint32_t HARDENED = 0x8000'0000U;

/// A private key and its chain code; both wiped when destroyed.
struct ExtendedKey {
    CryptoPP::FixedSizeSecBlock<std::uint8_t, 32> secret;
    CryptoPP::FixedSizeSecBlock<std::uint8_t, 32> chain_code;

    // The blocks hold their bytes inline, so moving one copies it, through a checked copy that
    // may throw: the key is copied, never moved.
    ExtendedKey() = default;
    ExtendedKey(const ExtendedKey&) = default;
    ExtendedKey& operator=(const ExtendedKey&) = default;
    ~ExtendedKey() = default;
};

/// A public key in SEC1 compressed form (parity byte, then X).
using CompressedPublicKey = std::array<std::uint8_t, 33>;
/// A public key in SEC1 uncompressed form (0x04, then X and Y).
using UncompressedPublicKey = std::array<std::uint8_t, 65>;

/// One libsecp256k1 context, randomised against side channels when the system offers
/// randomness. Created once and used for every key of a tree.
class Secp256k1 {
public:
    Secp256k1() noexcept;
    ~Secp256k1();
    Secp256k1(const Secp256k1&) = delete;
    Secp256k1& operator=(const Secp256k1&) = delete;

    /// Empty when the context could not be created or `secret` is not a valid private key.
    std::optional<CompressedPublicKey> compressed_public_key(
        const std::uint8_t* secret) const noexcept;
    std::optional<UncompressedPublicKey> uncompressed_public_key(
        const std::uint8_t* secret) const noexcept;

    /// secret += tweak (mod n); false when the tweak is not below n or the sum is zero.
    bool add_tweak(std::uint8_t* secret, const std::uint8_t* tweak) const noexcept;

private:
    secp256k1_context_struct* context_;
};

/// The master key of a seed: HMAC-SHA512 keyed "Bitcoin seed". Empty in the (astronomically
/// rare) case that the left half is zero or not below the curve order.
std::optional<ExtendedKey> master_key(std::span<const std::uint8_t> seed);

/// Child `index` of `parent`, a single attempt. Normal children need the parent's compressed
/// public key (`parent_public`, which hardened children do not read and may be null). Empty
/// when that index gives no valid key.
std::optional<ExtendedKey> child_key(const Secp256k1& curve, const ExtendedKey& parent,
                                     const CompressedPublicKey* parent_public, std::uint32_t index);

/// Child `index`, or, when that index gives no valid key, the first following index that does
/// (as BIP-32 prescribes), staying within the normal or the hardened range. Empty only when
/// the range runs out.
std::optional<ExtendedKey> derive_child(const Secp256k1& curve, const ExtendedKey& parent,
                                        const CompressedPublicKey* parent_public,
                                        std::uint32_t index);

}  // namespace vardel::derivation
