// The consensus layer's randomness at genesis: seeds, the swap-or-not shuffle and the
// balance-weighted sampling of proposers and sync committee members.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "beacon/deposits.hpp"
#include "core/ssz/ssz.hpp"

namespace vardel::beacon {

constexpr DomainType DOMAIN_BEACON_PROPOSER{0x00, 0x00, 0x00, 0x00};
constexpr DomainType DOMAIN_SYNC_COMMITTEE{0x07, 0x00, 0x00, 0x00};

/// get_seed: SHA-256 of the domain type, the epoch and the RANDAO mix (at genesis every mix is
/// the execution genesis block's hash).
ssz::Root seed_of(const DomainType& domain, std::uint64_t epoch, const ssz::Root& mix);

/// hash(seed + uint_to_bytes(value)), value as 8 little-endian bytes: a slot's seed from its
/// epoch's, and the random bytes of a balance-weighted sampling.
ssz::Root seed_hash(const ssz::Root& seed, std::uint64_t value);

/// compute_shuffled_index for one seed and list size. The pivots of the rounds and the hashes
/// of each 256 positions are computed once and kept, so that the many indexes a sampling asks
/// for cost a few table lookups each.
class Shuffling {
public:
    Shuffling(const ssz::Root& seed, std::uint64_t count, std::uint64_t rounds);
    std::uint64_t shuffled_index(std::uint64_t index);

private:
    const std::uint8_t* source(std::uint64_t round, std::uint64_t position);

    ssz::Root seed_;
    std::uint64_t count_;
    std::vector<std::uint64_t> pivots_;
    std::vector<ssz::Root> sources_;  ///< by round and position / 256
    std::vector<bool> known_;
};

/// Picks candidates from `active` in shuffled order until `wanted` are accepted, each with a
/// chance in proportion to its effective balance: 16-bit random values from Electra on, single
/// bytes before (`electra`). Returns the chosen validator indexes.
std::vector<std::uint64_t> sample_by_balance(std::span<const std::uint64_t> active,
                                             std::span<const std::uint64_t> effective_balances,
                                             const ssz::Root& seed, std::uint64_t wanted,
                                             std::uint64_t rounds, bool electra);

/// compute_proposer_index from Electra on: the one validator that the sampling for `seed`
/// accepts first.
std::uint64_t proposer_index(std::span<const std::uint64_t> active,
                             std::span<const std::uint64_t> effective_balances,
                             const ssz::Root& seed, std::uint64_t rounds);

}  // namespace vardel::beacon
