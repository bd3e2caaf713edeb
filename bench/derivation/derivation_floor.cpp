// The floor of a large premine: the seed once, the parent m/44'/60'/0'/0 once, then per
// address only what cannot be shared (one HMAC-SHA512 child, one public-key creation, one
// Keccak-256). No validation, no checksum casing; prints lowercase addresses one per line.
// Usage: derivation_floor [count]
#include <cryptopp/hmac.h>
#include <cryptopp/keccak.h>
#include <cryptopp/pwdbased.h>
#include <cryptopp/sha.h>
#include <secp256k1.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Added to an index it sets the top bit, which marks a hardened child: 44 + HARDENED is
// 0x8000002c.
constexpr std::uint32_t HARDENED = 0x80000000U;

/// A BIP-32 node: the private key, then the chain code.
using Node = std::array<std::uint8_t, 64>;
using PublicKey = std::array<std::uint8_t, 33>;

const std::uint8_t* bytes(std::string_view text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

// Reads only the first 32 bytes of the node, the private key. Key creation fails for zero or a
// value not below the group order, and the run then aborts.
PublicKey compressed_public_key(const secp256k1_context* ctx, const Node& node) {
    secp256k1_pubkey point;
    if (!secp256k1_ec_pubkey_create(ctx, &point, node.data())) std::abort();
    PublicKey out;
    // In and out parameter: it must hold the buffer's capacity before the call, and holds the
    // length written after it.
    std::size_t size = out.size();
    secp256k1_ec_pubkey_serialize(ctx, out.data(), &size, &point, SECP256K1_EC_COMPRESSED);
    return out;
}

// BIP-32 private derivation: an HMAC-SHA512 keyed with the parent's chain code, whose left half is
// added to the parent's key and whose right half becomes the child's chain code.
Node child(const secp256k1_context* ctx, const Node& parent, const PublicKey& parent_public,
           std::uint32_t index) {
    std::uint8_t data[37];
    // A hardened child hashes a zero byte and the private key, so parent_public is not read and
    // the caller may pass a blank one.
    if (index >= HARDENED) {
        data[0] = 0;
        std::memcpy(data + 1, parent.data(), 32);
    } else {
        std::memcpy(data, parent_public.data(), 33);
    }
    // The index goes last, big-endian: 0x8000002c becomes 80 00 00 2c.
    for (int b = 0; b < 4; ++b)
        data[33 + b] = static_cast<std::uint8_t>(index >> (24 - 8 * b));
    Node node;
    CryptoPP::HMAC<CryptoPP::SHA512>(parent.data() + 32, 32)
        .CalculateDigest(node.data(), data, sizeof data);
    // The left half is saved before the parent's key overwrites it, because the addition works in
    // place. Bytes 32 to 63 already hold the new chain code and stay untouched.
    std::uint8_t tweak[32];
    std::memcpy(tweak, node.data(), 32);
    std::memcpy(node.data(), parent.data(), 32);
    if (!secp256k1_ec_seckey_tweak_add(ctx, node.data(), tweak)) std::abort();
    return node;
}

}  // namespace

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
    constexpr std::string_view PHRASE =
        "test test test test test test test test test test test junk";
    constexpr std::string_view SALT = "mnemonic";
    constexpr std::string_view BITCOIN_SEED = "Bitcoin seed";

    std::uint8_t seed[64];
    // BIP-39's salt is "mnemonic" followed by the passphrase; with none, the word alone is the
    // salt.
    CryptoPP::PKCS5_PBKDF2_HMAC<CryptoPP::SHA512>().DeriveKey(
        seed, sizeof seed, 0, bytes(PHRASE), PHRASE.size(), bytes(SALT), SALT.size(), 2048);
    secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);

    Node parent;
    CryptoPP::HMAC<CryptoPP::SHA512>(bytes(BITCOIN_SEED), BITCOIN_SEED.size())
        .CalculateDigest(parent.data(), seed, sizeof seed);
    const PublicKey none{};
    parent = child(ctx, parent, none, 44 + HARDENED);
    parent = child(ctx, parent, none, 60 + HARDENED);
    parent = child(ctx, parent, none, 0 + HARDENED);
    // Index 0 is not hardened, so this step needs the real public key of m/44'/60'/0'.
    parent = child(ctx, parent, compressed_public_key(ctx, parent), 0);
    // Computed once outside the loop, since every address below is a non-hardened child of this
    // same node.
    const PublicKey parent_public = compressed_public_key(ctx, parent);

    constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    // Each line takes 43 characters: "0x", 40 hex digits and the newline.
    out.reserve(static_cast<std::size_t>(count) * 43);
    for (long i = 0; i < count; ++i) {
        const Node key = child(ctx, parent, parent_public, static_cast<std::uint32_t>(i));
        secp256k1_pubkey point;
        if (!secp256k1_ec_pubkey_create(ctx, &point, key.data())) std::abort();
        std::uint8_t uncompressed[65];
        std::size_t size = sizeof uncompressed;
        secp256k1_ec_pubkey_serialize(ctx, uncompressed, &size, &point, SECP256K1_EC_UNCOMPRESSED);
        std::uint8_t hash[32];
        // Skips the leading format byte of the 65, leaving the 64 bytes of the two coordinates
        // that an Ethereum address hashes.
        CryptoPP::Keccak_256().CalculateDigest(hash, uncompressed + 1, 64);
        out += "0x";
        // The address is the last 20 of the 32 hash bytes, hence the start at 12; a byte 0x5a
        // prints as "5" then "a".
        for (int b = 12; b < 32; ++b) {
            out += DIGITS[hash[b] >> 4];
            out += DIGITS[hash[b] & 0xF];
        }
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    secp256k1_context_destroy(ctx);
    return 0;
}
