#include "core/crypto/keccak.hpp"

#include <cryptopp/keccak.h>

namespace vardel::crypto {

Hash256 keccak_256(std::span<const std::uint8_t> bytes) noexcept {
    Hash256 digest;
    // One hash object per thread: setting one up and wiping it afterwards costs as much as
    // hashing a trie node. CalculateDigest leaves it ready for the next message.
    thread_local CryptoPP::Keccak_256 keccak;
    keccak.CalculateDigest(digest.data(), bytes.data(), bytes.size());
    return digest;
}

}  // namespace vardel::crypto
