#include "core/crypto/keccak.hpp"

#include <cryptopp/keccak.h>

namespace vardel::crypto {

Hash256 keccak_256(std::span<const std::uint8_t> bytes) noexcept {
    Hash256 digest;
    CryptoPP::Keccak_256().CalculateDigest(digest.data(), bytes.data(), bytes.size());
    return digest;
}

}  // namespace vardel::crypto
