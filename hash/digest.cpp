/*
 * Computes Keccak-256 and SHA-256 with Crypto++ and returns the raw digest bytes, not hex; one
 * template sizes the result from the hash's own DIGESTSIZE and fills it in place.
 */
#include "hash/digest.hpp"

#include <cryptopp/keccak.h>
#include <cryptopp/sha.h>

namespace vardel::hash {
namespace {

template <typename Function>
Bytes digest_of(std::string_view bytes) {
    Bytes digest(Function::DIGESTSIZE, '\0');
    Function().CalculateDigest(reinterpret_cast<CryptoPP::byte*>(digest.data()),
                               reinterpret_cast<const CryptoPP::byte*>(bytes.data()), bytes.size());
    return digest;
}

}  // namespace

// Keccak with its original padding, as Ethereum uses it: the digests differ from SHA3-256's.
Bytes keccak_256(std::string_view bytes) {
    return digest_of<CryptoPP::Keccak_256>(bytes);
}

Bytes sha_256(std::string_view bytes) {
    return digest_of<CryptoPP::SHA256>(bytes);
}

}  // namespace vardel::hash
