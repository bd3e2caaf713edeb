// Ethereum addresses: Keccak-256 of the public key, EIP-55 checksum casing.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/crypto/keccak.hpp"
#include "core/derivation/bip32.hpp"

namespace vardel::derivation {

using crypto::Address;
using crypto::Hash256;
using crypto::keccak_256;

/// The address of a public key: the last 20 bytes of the Keccak-256 of X || Y.
Address address_of(const UncompressedPublicKey& public_key) noexcept;

/// "0x" and 40 hex digits, each letter capitalised when the matching nibble of the Keccak-256
/// of the lowercase digits is 8 or more (EIP-55).
std::string checksum_text(const Address& address);

}  // namespace vardel::derivation
