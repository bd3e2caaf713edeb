/*
 * Hashes a whole byte string in one call: Keccak-256 goes to the project's crypto module and
 * SHA-256 to Crypto++, with casts because both take unsigned bytes.
 */
#include "core/execution/digest.hpp"

#include <cryptopp/sha.h>

#include <cstdint>
#include <span>

#include "core/crypto/keccak.hpp"

namespace vardel::execution {
namespace {

template <typename Function>
Bytes digest_of(std::string_view bytes) {
    // CalculateDigest writes DIGESTSIZE bytes through the pointer, so the string must have that
    // length beforehand, 32 for SHA-256.
    Bytes digest(Function::DIGESTSIZE, '\0');
    Function().CalculateDigest(reinterpret_cast<CryptoPP::byte*>(digest.data()),
                               reinterpret_cast<const CryptoPP::byte*>(bytes.data()), bytes.size());
    return digest;
}

}  // namespace

Hash32 keccak_hash(std::string_view bytes) {
    return crypto::keccak_256(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Bytes keccak_256(std::string_view bytes) {
    const Hash32 digest = keccak_hash(bytes);
    return Bytes(byte_view(digest));
}

Bytes sha_256(std::string_view bytes) {
    return digest_of<CryptoPP::SHA256>(bytes);
}

}  // namespace vardel::execution
