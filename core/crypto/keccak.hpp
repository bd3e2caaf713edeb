// Keccak-256, the hash of Ethereum's addresses, tries and blocks.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace vardel::crypto {

using Hash256 = std::array<std::uint8_t, 32>;

/// An account's address: the last 20 bytes of a Keccak-256 (of a public key, for the accounts
/// derived here).
using Address = std::array<std::uint8_t, 20>;

/// Keccak-256 as Ethereum uses it (the original Keccak padding, not SHA3-256).
Hash256 keccak_256(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace vardel::crypto
