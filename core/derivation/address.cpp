/*
 * Turns a public key into an address and an address into its mixed-case text. Keccak-256 runs in
 * both steps, first over the key's coordinates, then over the address's own lowercase digits.
 */
#include "core/derivation/address.hpp"

#include <algorithm>

#include "core/text/hex.hpp"

namespace vardel::derivation {

Address address_of(const UncompressedPublicKey& public_key) noexcept {
    // Skips the leading 0x04 form byte, which is not part of X || Y.
    const Hash256 digest = keccak_256(std::span(public_key).subspan(1));
    Address address;
    std::copy(digest.end() - address.size(), digest.end(), address.begin());
    return address;
}

std::string checksum_text(const Address& address) {
    std::array<std::uint8_t, 40> lower;
    for (std::size_t i = 0; i < address.size(); ++i) {
        lower[2 * i] = static_cast<std::uint8_t>(hex_digit(address[i] >> 4U));
        lower[2 * i + 1] = static_cast<std::uint8_t>(hex_digit(address[i]));
    }
    const Hash256 digest = keccak_256(lower);

    std::string text = "0x";
    text.reserve(42);
    for (std::size_t i = 0; i < lower.size(); ++i) {
        // Digit i pairs with nibble i of the digest, high half first: i = 5 reads the low half of
        // digest[2].
        const unsigned nibble = (i % 2 == 0) ? digest[i / 2] >> 4 : digest[i / 2] & 0xFU;
        const char c = static_cast<char>(lower[i]);
        text += (c >= 'a' && nibble >= 8) ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return text;
}

}  // namespace vardel::derivation
