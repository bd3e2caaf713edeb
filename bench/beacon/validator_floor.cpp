// The floor of a genesis validator set: per validator only what cannot be shared, on one core,
// straight on blst. The key at m/12381/3600 once, then for validator i the EIP-2333 children
// m/12381/3600/i, .../i/0 (the withdrawal key) and .../i/0/0 (the signing key), the signing
// key's public key, the withdrawal key's with BLS credentials, and one signature of a 32-byte
// root. No SSZ, no deposit tree. Prints a digest of the signatures so that nothing is left out.
// Usage: validator_floor [count] [bls|address]
#include <blst.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view DST = "BLS_SIG_BLS12381G2_XMD:SHA-256_SSWU_RO_POP_";

blst_scalar child(const blst_scalar& parent, std::uint32_t index) {
    blst_scalar out;
    blst_derive_child_eip2333(&out, &parent, index);
    return out;
}

std::array<std::uint8_t, 48> public_key(const blst_scalar& secret) {
    blst_p1 point;
    blst_sk_to_pk_in_g1(&point, &secret);
    std::array<std::uint8_t, 48> out;
    blst_p1_compress(out.data(), &point);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
    const bool bls_credentials = argc <= 2 || std::string_view(argv[2]) != "address";
    std::array<std::uint8_t, 64> seed{};
    seed.fill(0x5a);
    blst_scalar coin;
    blst_derive_master_eip2333(&coin, seed.data(), seed.size());
    coin = child(child(coin, 12381), 3600);

    std::array<std::uint8_t, 96> digest{};
    for (long i = 0; i < count; ++i) {
        const blst_scalar withdrawal = child(child(coin, static_cast<std::uint32_t>(i)), 0);
        const blst_scalar signing = child(withdrawal, 0);
        std::array<std::uint8_t, 32> root{};
        const auto key = public_key(signing);
        std::memcpy(root.data(), key.data(), root.size());
        if (bls_credentials) root[0] ^= public_key(withdrawal)[1];
        blst_p2 hash;
        blst_hash_to_g2(&hash, root.data(), root.size(), reinterpret_cast<const byte*>(DST.data()),
                        DST.size(), nullptr, 0);
        blst_p2 signature;
        blst_sign_pk_in_g1(&signature, &hash, &signing);
        std::array<std::uint8_t, 96> bytes;
        blst_p2_compress(bytes.data(), &signature);
        for (std::size_t b = 0; b < bytes.size(); ++b)
            digest[b] ^= bytes[b];
    }
    for (const std::uint8_t b : digest)
        std::printf("%02x", b);
    std::printf("\n");
}
