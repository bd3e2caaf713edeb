/*
 * Derives BLS secret keys from a seed, turns them into compressed public keys and signatures, and
 * aggregates and checks these, with blst doing the arithmetic through the table that blst()
 * returns. Public keys lie in G1, signatures in G2. A secret key passes between the functions as
 * big-endian bytes and becomes a Scalar only inside the call that needs it.
 */
#include <cryptopp/misc.h>

#include "core/bls/bls.hpp"
#include "core/bls/blst_functions.hpp"
#include "core/failure.hpp"

namespace vardel::bls {
namespace {

/// blst's scalar of a secret key, wiped when it goes out of scope.
struct Scalar {
    blst_scalar value{};

    Scalar() = default;
    explicit Scalar(const SecretKey& secret) noexcept {
        blst().scalar_from_bendian(&value, secret.data());
    }
    Scalar(const Scalar&) = delete;
    Scalar& operator=(const Scalar&) = delete;
    // A plain memset of a dying object may be optimised away; SecureWipeBuffer is not. Copying is
    // off so that no second scalar arises.
    ~Scalar() { CryptoPP::SecureWipeBuffer(value.b, sizeof value.b); }

    SecretKey secret() const {
        SecretKey out;
        blst().bendian_from_scalar(out.data(), &value);
        return out;
    }
};

const auto* dst_bytes() noexcept {
    return reinterpret_cast<const byte*>(SIGNATURE_DST.data());
}

}  // namespace

SecretKey derive_master_key(std::span<const std::uint8_t> seed) {
    // Tested up front, as the derivation returns no status.
    if (seed.size() < MIN_SEED_SIZE)
        throw Failure("an EIP-2333 seed needs at least " + std::to_string(MIN_SEED_SIZE) +
                      " bytes");
    Scalar master;
    blst().derive_master_eip2333(&master.value, seed.data(), seed.size());
    return master.secret();
}

SecretKey derive_child_key(const SecretKey& parent, std::uint32_t index) {
    const Scalar parent_scalar(parent);
    Scalar child;
    blst().derive_child_eip2333(&child.value, &parent_scalar.value, index);
    return child.secret();
}

// Keeps the node that all indices share, so keys() needs only three more derivations.
ValidatorKeyTree::ValidatorKeyTree(std::span<const std::uint8_t> seed)
    : coin_key_(derive_child_key(derive_child_key(derive_master_key(seed), PURPOSE), COIN_TYPE)) {}

ValidatorKeys ValidatorKeyTree::keys(std::uint32_t index) const {
    ValidatorKeys keys;
    // Index 5 gives PURPOSE/COIN_TYPE/5/0 here, and the signing key is that key's own child 0, so
    // this one must come first.
    keys.withdrawal = derive_child_key(derive_child_key(coin_key_, index), 0);
    keys.signing = derive_child_key(keys.withdrawal, 0);
    return keys;
}

PublicKey public_key(const SecretKey& secret) {
    const Scalar scalar(secret);
    blst_p1 point;
    blst().sk_to_pk_in_g1(&point, &scalar.value);
    PublicKey out;
    blst().p1_compress(out.data(), &point);
    return out;
}

Signature sign(const SecretKey& secret, std::span<const std::uint8_t> message) {
    const Scalar scalar(secret);
    blst_p2 hash;
    // verify() must pass the same tag and empty augmentation, or no signature made here would
    // pass.
    blst().hash_to_g2(&hash, message.data(), message.size(), dst_bytes(), SIGNATURE_DST.size(),
                      nullptr, 0);
    blst_p2 point;
    blst().sign_pk_in_g1(&point, &hash, &scalar.value);
    Signature out;
    blst().p2_compress(out.data(), &point);
    return out;
}

PublicKey aggregate_public_keys(std::span<const PublicKey> keys) {
    if (keys.empty()) throw Failure("no public keys to aggregate");
    blst_p1 sum;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        blst_p1_affine key;
        // Uncompressing shows only that the point is on the curve; membership of the subgroup G1
        // needs its own test.
        if (blst().p1_uncompress(&key, keys[i].data()) != BLST_SUCCESS ||
            !blst().p1_affine_in_g1(&key))
            throw Failure("public key " + std::to_string(i) + " is not a point of G1");
        // The first key gives sum its initial value. After that, a repeated key, as in {K, K},
        // needs the doubling that this addition includes.
        if (i == 0)
            blst().p1_from_affine(&sum, &key);
        else
            blst().p1_add_or_double_affine(&sum, &sum, &key);
    }
    PublicKey out;
    blst().p1_compress(out.data(), &sum);
    return out;
}

bool verify(const PublicKey& public_key, std::span<const std::uint8_t> message,
            const Signature& signature) {
    blst_p1_affine key;
    blst_p2_affine sig;
    if (blst().p1_uncompress(&key, public_key.data()) != BLST_SUCCESS ||
        blst().p2_uncompress(&sig, signature.data()) != BLST_SUCCESS)
        return false;
    // With the key at infinity, a signature at infinity would fit every message.
    if (!blst().p1_affine_in_g1(&key) || blst().p1_affine_is_inf(&key) ||
        !blst().p2_affine_in_g2(&sig))
        return false;
    return blst().core_verify_pk_in_g1(&key, &sig, true, message.data(), message.size(),
                                       dst_bytes(), SIGNATURE_DST.size(), nullptr,
                                       0) == BLST_SUCCESS;
}

}  // namespace vardel::bls
