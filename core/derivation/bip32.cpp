/*
 * Derives private keys down a BIP-32 tree: a seed gives the master key, and a child comes from an
 * HMAC-SHA512 under its parent's chain code. The left half of the digest becomes the master
 * secret, or the tweak added to the parent's secret, and the right half becomes the new chain
 * code. Secrets, digests and tweaks sit in Crypto++ blocks that are wiped on destruction. An
 * unusable result is returned as an empty optional, on which derive_child moves to the next index.
 */
#include "core/derivation/bip32.hpp"

#include <cryptopp/hmac.h>
#include <cryptopp/osrng.h>
#include <cryptopp/sha.h>
#include <secp256k1.h>

#include <cstring>

namespace vardel::derivation {
namespace {

using Hmac512 = CryptoPP::HMAC<CryptoPP::SHA512>;
using Digest512 = CryptoPP::FixedSizeSecBlock<std::uint8_t, Hmac512::DIGESTSIZE>;

/// Splits I = IL || IR: IL into `left`, IR into the chain code of `key`.
void split(const Digest512& digest, std::uint8_t* left, ExtendedKey& key) noexcept {
    std::memcpy(left, digest.data(), 32);
    std::memcpy(key.chain_code.data(), digest.data() + 32, 32);
}

// Writes the most significant byte first on any host, as BIP-32 serialises an index: 0x80000001
// becomes 80 00 00 01.
void put_be32(std::uint8_t* out, std::uint32_t value) noexcept {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

/// The public key of `secret` serialised with `flags`, into a key of `N` bytes.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> serialized_public_key(const secp256k1_context* context,
                                                                 const std::uint8_t* secret,
                                                                 unsigned flags) noexcept {
    secp256k1_pubkey point;
    // Creating the point fails when the secret is zero or not below the curve order, so this also
    // validates the key.
    if (context == nullptr || !secp256k1_ec_pubkey_create(context, &point, secret))
        return std::nullopt;
    std::array<std::uint8_t, N> out;
    // Goes in as the room in `out` and comes back as the length written, so N has to fit `flags`:
    // 33 bytes compressed, 65 uncompressed.
    std::size_t size = out.size();
    secp256k1_ec_pubkey_serialize(context, out.data(), &size, &point, flags);
    return out;
}

}  // namespace

Secp256k1::Secp256k1() noexcept : context_(secp256k1_context_create(SECP256K1_CONTEXT_NONE)) {
    if (context_ == nullptr) return;
    CryptoPP::FixedSizeSecBlock<std::uint8_t, 32> blinding;
    try {
        CryptoPP::OS_GenerateRandomBlock(false, blinding.data(), blinding.size());
    } catch (const CryptoPP::Exception&) {
        return;  // without randomness the context stays unblinded, which is still correct
    }
    // Blinding only hardens against side channels; keys are the same either way.
    if (secp256k1_context_randomize(context_, blinding.data()) != 1) return;
}

Secp256k1::~Secp256k1() {
    if (context_ != nullptr) secp256k1_context_destroy(context_);
}

std::optional<CompressedPublicKey> Secp256k1::compressed_public_key(
    const std::uint8_t* secret) const noexcept {
    return serialized_public_key<33>(context_, secret, SECP256K1_EC_COMPRESSED);
}

std::optional<UncompressedPublicKey> Secp256k1::uncompressed_public_key(
    const std::uint8_t* secret) const noexcept {
    return serialized_public_key<65>(context_, secret, SECP256K1_EC_UNCOMPRESSED);
}

bool Secp256k1::add_tweak(std::uint8_t* secret, const std::uint8_t* tweak) const noexcept {
    // On failure the library may leave `secret` with an unspecified value, so callers pass a copy
    // they can discard.
    return context_ != nullptr && secp256k1_ec_seckey_tweak_add(context_, secret, tweak) == 1;
}

std::optional<ExtendedKey> master_key(std::span<const std::uint8_t> seed) {
    constexpr std::string_view KEY = "Bitcoin seed";
    Digest512 digest;
    Hmac512 hmac(reinterpret_cast<const std::uint8_t*>(KEY.data()), KEY.size());
    hmac.CalculateDigest(digest.data(), seed.data(), seed.size());

    ExtendedKey master;
    split(digest, master.secret.data(), master);
    // Verifying a secret needs no precomputed or blinded state, so the library's static context is
    // enough and no Secp256k1 object is required here.
    if (!secp256k1_ec_seckey_verify(secp256k1_context_static, master.secret.data()))
        return std::nullopt;
    return master;
}

std::optional<ExtendedKey> child_key(const Secp256k1& curve, const ExtendedKey& parent,
                                     const CompressedPublicKey* parent_public,
                                     std::uint32_t index) {
    // Hardened: 0x00 || k_par || index; normal: serP(K_par) || index.
    CryptoPP::FixedSizeSecBlock<std::uint8_t, 37> data;
    // Both forms fill the same 37 bytes, 33 of key material and 4 of index. The zero byte pads the
    // 32-byte secret to the length of a compressed public key.
    if (index >= HARDENED) {
        data[0] = 0;
        std::memcpy(data.data() + 1, parent.secret.data(), 32);
    } else {
        if (parent_public == nullptr) return std::nullopt;
        std::memcpy(data.data(), parent_public->data(), 33);
    }
    put_be32(data.data() + 33, index);

    Digest512 digest;
    Hmac512 hmac(parent.chain_code.data(), parent.chain_code.size());
    hmac.CalculateDigest(digest.data(), data.data(), data.size());

    ExtendedKey child;
    CryptoPP::FixedSizeSecBlock<std::uint8_t, 32> tweak;
    split(digest, tweak.data(), child);
    // The child's secret starts as the parent's and the tweak is added in place, which leaves the
    // parent intact for its other children.
    std::memcpy(child.secret.data(), parent.secret.data(), 32);
    if (!curve.add_tweak(child.secret.data(), tweak.data())) return std::nullopt;
    return child;
}

std::optional<ExtendedKey> derive_child(const Secp256k1& curve, const ExtendedKey& parent,
                                        const CompressedPublicKey* parent_public,
                                        std::uint32_t index) {
    for (;; ++index) {
        if (auto child = child_key(curve, parent, parent_public, index)) return child;
        // Tested after the attempt, so the last index of a range is still tried. Without it, a
        // normal index would run on into the hardened range at 0x80000000, and a hardened one
        // would wrap round to 0.
        if (index == HARDENED - 1 || index == 0xFFFF'FFFFU) return std::nullopt;
    }
}

}  // namespace vardel::derivation
