// BLS12-381 validator keys as the consensus layer uses them: EIP-2333 derivation from a seed,
// the EIP-2334 paths of a validator, public keys in G1 and signatures in G2 with the
// proof-of-possession ciphersuite (min-pk). The curve arithmetic is blst's.
#pragma once

#include <cryptopp/secblock.h>

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace vardel::bls {

/// A secret key, a big-endian integer below the group order; wiped when destroyed.
using SecretKey = CryptoPP::FixedSizeSecBlock<std::uint8_t, 32>;
/// A public key: a G1 point in compressed form.
using PublicKey = std::array<std::uint8_t, 48>;
/// A signature: a G2 point in compressed form.
using Signature = std::array<std::uint8_t, 96>;

/// The domain separation tag of Ethereum's signatures (the IETF draft's proof-of-possession
/// scheme with public keys in G1).
constexpr std::string_view SIGNATURE_DST = "BLS_SIG_BLS12381G2_XMD:SHA-256_SSWU_RO_POP_";

/// EIP-2333 asks for at least 256 bits of seed.
constexpr std::size_t MIN_SEED_SIZE = 32;

/// EIP-2333 derive_master_SK. Throws vardel::Failure when the seed is shorter than
/// MIN_SEED_SIZE (a BIP-39 seed has 64 bytes).
SecretKey derive_master_key(std::span<const std::uint8_t> seed);
/// EIP-2333 derive_child_SK: the child `index` of `parent`, through its Lamport keys.
SecretKey derive_child_key(const SecretKey& parent, std::uint32_t index);

/// EIP-2334's purpose and coin type of Ethereum validators: m/12381/3600/...
constexpr std::uint32_t PURPOSE = 12381;
constexpr std::uint32_t COIN_TYPE = 3600;

/// The two keys of validator `index`: withdrawal at m/12381/3600/index/0, signing at
/// m/12381/3600/index/0/0 (EIP-2334). Crypto++'s fixed-size secure blocks hold their bytes in
/// the object and wipe them when it goes: none of the members that the struct's implicit ones
/// call can throw, which clang-tidy cannot see through Crypto++'s allocator interface.
struct ValidatorKeys {  // NOLINT(bugprone-exception-escape)
    SecretKey withdrawal;
    SecretKey signing;
};

/// The validator keys of one seed. The key at m/12381/3600, which every validator shares, is
/// derived once; the tree can be read from several threads at once.
class ValidatorKeyTree {
public:
    explicit ValidatorKeyTree(std::span<const std::uint8_t> seed);
    ValidatorKeys keys(std::uint32_t index) const;

private:
    SecretKey coin_key_;
};

PublicKey public_key(const SecretKey& secret);
/// The signature of `message` under `secret`, hashed to G2 with SIGNATURE_DST.
Signature sign(const SecretKey& secret, std::span<const std::uint8_t> message);
/// The sum of the public keys, compressed: a sync committee's aggregate key. Throws
/// vardel::Failure when a key does not decode to a point of G1 or none is given.
PublicKey aggregate_public_keys(std::span<const PublicKey> keys);
/// True when `signature` is `public_key`'s valid signature of `message` (both points decode,
/// lie in their groups, and the pairing check holds).
bool verify(const PublicKey& public_key, std::span<const std::uint8_t> message,
            const Signature& signature);

/// Which build of blst does the arithmetic. All give the same keys and signatures; on the CPUs
/// that have their instructions, `adx` (ADX and BMI2 field arithmetic) and `extended` (those
/// and SHA-256 on the SHA extensions, about half the CPU of `portable`) are faster. The best
/// that the CPU runs is chosen when first needed, `portable` when the environment variable
/// VARDEL_BLST_PORTABLE is set and not empty.
enum class Arithmetic { portable, adx, extended };
bool cpu_runs(Arithmetic arithmetic) noexcept;
Arithmetic arithmetic() noexcept;
/// Switches the arithmetic for every thread (tests run each). Throws vardel::Failure when the
/// CPU lacks its instructions.
void use_arithmetic(Arithmetic arithmetic);

}  // namespace vardel::bls
