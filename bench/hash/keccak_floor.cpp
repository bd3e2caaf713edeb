// The floor of vardel-hash: the Keccak-256 calls that reading a genesis file makes (the code
// hashes, the storage and state tries' keys and nodes, the block hash), over messages of the
// same lengths, and nothing else.
//
//   keccak_floor count FILE    reads FILE as vardel-hash does and prints how many Keccak-256
//                              calls it made of each message length ("LENGTH COUNT" lines)
//   keccak_floor hash CALLS    makes the calls that CALLS lists, on one buffer
//
// The counting stands in for the libraries' one Keccak-256 function (this file defines it, so
// the linker takes it instead of core/crypto's), which computes the same digests. A call's cost
// does not depend on the bytes hashed, only on their number.
#include <cryptopp/keccak.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypto/keccak.hpp"
#include "hash/genesis.hpp"

namespace {

bool counting = false;
std::map<std::size_t, std::uint64_t> calls_by_length;

vardel::crypto::Hash256 digest_of(const std::uint8_t* bytes, std::size_t size) noexcept {
    vardel::crypto::Hash256 digest;
    // As core/crypto does: one hash object, left ready by CalculateDigest.
    thread_local CryptoPP::Keccak_256 keccak;
    keccak.CalculateDigest(digest.data(), bytes, size);
    return digest;
}

int count(const std::string& path) {
    counting = true;
    static_cast<void>(vardel::hash::read_genesis(path, vardel::hash::Slots::dropped));
    counting = false;
    for (const auto& [length, calls] : calls_by_length)
        std::cout << length << ' ' << calls << '\n';
    return 0;
}

int hash(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::pair<std::size_t, std::uint64_t>> calls;
    std::size_t longest = 0;
    for (std::size_t length = 0, times = 0; in >> length >> times;) {
        calls.emplace_back(length, times);
        longest = std::max(longest, length);
    }
    std::vector<std::uint8_t> message(std::max<std::size_t>(longest, 1), 0x5a);
    std::uint8_t mixed = 0;
    std::uint64_t total = 0;
    std::uint64_t blocks = 0;
    for (const auto& [length, times] : calls) {
        for (std::uint64_t i = 0; i < times; ++i) {
            message[i % message.size()] ^= mixed;  // each message differs from the one before
            mixed ^= digest_of(message.data(), length)[0];
        }
        total += times;
        // Keccak-256 absorbs 136 bytes a permutation, and its padding takes one more byte.
        blocks += times * (length / 136 + 1);
    }
    std::printf("%llu calls, %llu permutations (%02x)\n", static_cast<unsigned long long>(total),
                static_cast<unsigned long long>(blocks), mixed);
    return 0;
}

}  // namespace

namespace vardel::crypto {

Hash256 keccak_256(std::span<const std::uint8_t> bytes) noexcept {
    if (counting) ++calls_by_length[bytes.size()];
    return digest_of(bytes.data(), bytes.size());
}

}  // namespace vardel::crypto

int main(int argc, char** argv) {
    const std::string_view mode = argc == 3 ? argv[1] : "";
    if (mode == "count") return count(argv[2]);
    if (mode == "hash") return hash(argv[2]);
    std::cerr << "usage: keccak_floor count GENESIS_FILE | keccak_floor hash CALLS\n";
    return 2;
}
