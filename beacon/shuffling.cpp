/*
 * Draws validators at random from a seed, with odds that follow their effective balance. seed_of
 * makes an epoch's seed and seed_hash derives further hashes from a seed. sample_by_balance walks
 * a Shuffling of the active list and accepts or rejects its candidates by such hashes, and
 * proposer_index is a sample of one. The active list holds indices into the balances and must not
 * be empty, since positions are taken modulo its size.
 */
#include "beacon/shuffling.hpp"

#include <cryptopp/sha.h>

#include <algorithm>

#include "core/consensus/preset.hpp"

namespace vardel::beacon {
namespace {

ssz::Root sha256(std::span<const std::uint8_t> bytes) {
    ssz::Root out;
    CryptoPP::SHA256().CalculateDigest(out.data(), bytes.data(), bytes.size());
    return out;
}

void put_little_endian(std::uint8_t* out, std::uint64_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Starts at the last byte, which is the most significant: the bytes 0x34, 0x12 give 0x1234.
std::uint64_t little_endian(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = count; i-- > 0;)
        value = value << 8 | bytes[i];
    return value;
}

}  // namespace

ssz::Root seed_hash(const ssz::Root& seed, std::uint64_t value) {
    std::array<std::uint8_t, 40> input;
    std::copy(seed.begin(), seed.end(), input.begin());
    put_little_endian(input.data() + 32, value, 8);
    return sha256(input);
}

ssz::Root seed_of(const DomainType& domain, std::uint64_t epoch, const ssz::Root& mix) {
    std::array<std::uint8_t, 44> input;
    std::copy(domain.begin(), domain.end(), input.begin());
    put_little_endian(input.data() + 4, epoch, 8);
    std::copy(mix.begin(), mix.end(), input.begin() + 12);
    return sha256(input);
}

Shuffling::Shuffling(const ssz::Root& seed, std::uint64_t count, std::uint64_t rounds)
    : seed_(seed), count_(count) {
    // Rounds up, as one hash has 256 bits and serves 256 positions: 300 validators need 2 blocks
    // per round.
    const std::uint64_t blocks = (count + 255) / 256;
    sources_.resize(rounds * blocks);
    known_.resize(rounds * blocks);
    std::array<std::uint8_t, 33> input;
    std::copy(seed.begin(), seed.end(), input.begin());
    for (std::uint64_t round = 0; round < rounds; ++round) {
        input[32] = static_cast<std::uint8_t>(round);
        pivots_.push_back(little_endian(sha256(input).data(), 8) % count);
    }
}

// Hashes a block on first use and keeps it, so a small sample pays only for the blocks it reaches.
// Position 300 is bit 44 of block 1. The call writes to the cache, so threads must not share a
// Shuffling without a lock.
const std::uint8_t* Shuffling::source(std::uint64_t round, std::uint64_t position) {
    const std::uint64_t block = position / 256;
    const std::size_t slot = round * ((count_ + 255) / 256) + block;
    if (!known_[slot]) {
        std::array<std::uint8_t, 37> input;
        std::copy(seed_.begin(), seed_.end(), input.begin());
        input[32] = static_cast<std::uint8_t>(round);
        put_little_endian(input.data() + 33, block, 4);
        sources_[slot] = sha256(input);
        known_[slot] = true;
    }
    return sources_[slot].data();
}

std::uint64_t Shuffling::shuffled_index(std::uint64_t index) {
    for (std::uint64_t round = 0; round < pivots_.size(); ++round) {
        // Adding count_ first keeps the unsigned difference from wrapping, given index < count_.
        // With count 10, pivot 3 and index 7 the flip is 6, and index 6 flips back to 7.
        const std::uint64_t flip = (pivots_[round] + count_ - index) % count_;
        // Both partners of a pair look at the larger position and so read the same bit: they swap
        // together or stay, which keeps the round a permutation.
        const std::uint64_t position = std::max(index, flip);
        const std::uint8_t byte = source(round, position)[(position % 256) / 8];
        if ((byte >> (position % 8)) & 1U) index = flip;
    }
    return index;
}

std::vector<std::uint64_t> sample_by_balance(std::span<const std::uint64_t> active,
                                             std::span<const std::uint64_t> effective_balances,
                                             const ssz::Root& seed, std::uint64_t wanted,
                                             std::uint64_t rounds, bool electra) {
    Shuffling shuffling(seed, active.size(), rounds);
    std::vector<std::uint64_t> chosen;
    ssz::Root random{};
    for (std::uint64_t i = 0; chosen.size() < wanted; ++i) {
        const std::uint64_t candidate = active[shuffling.shuffled_index(i % active.size())];
        const std::uint64_t balance = effective_balances[candidate];
        bool accepted = false;
        if (electra) {
            // A hash yields 16 two-byte values, so try 17 uses bytes 2 and 3 of hash number 1.
            if (i % 16 == 0) random = seed_hash(seed, i / 16);
            const std::uint64_t value = little_endian(random.data() + i % 16 * 2, 2);
            // Compares by multiplication to avoid a lossy division. At 32 ETH against the 2048 ETH
            // maximum, values up to 1023 of 65535 pass, about one try in 64.
            accepted = balance * 0xFFFF >= consensus::MAX_EFFECTIVE_BALANCE_ELECTRA * value;
        } else {
            if (i % 32 == 0) random = seed_hash(seed, i / 32);
            // One byte per try. A balance of 32 ETH or more passes with whatever byte comes, while
            // 16 ETH passes up to 127.
            accepted = balance * 0xFF >= consensus::MIN_ACTIVATION_BALANCE * random[i % 32];
        }
        if (accepted) chosen.push_back(candidate);
    }
    return chosen;
}

std::uint64_t proposer_index(std::span<const std::uint64_t> active,
                             std::span<const std::uint64_t> effective_balances,
                             const ssz::Root& seed, std::uint64_t rounds) {
    return sample_by_balance(active, effective_balances, seed, 1, rounds, true).front();
}

}  // namespace vardel::beacon
