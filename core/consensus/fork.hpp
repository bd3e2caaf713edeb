// The consensus layer's forks and presets, which the containers are described for and the chain
// config names. Each fork after phase 0 is an entry of the table that pairs the two layers' fork
// names, in its order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/network/fork_names.hpp"

namespace vardel::consensus {

enum class Preset : std::uint8_t { mainnet, minimal };

/// The forks of the consensus layer in order; the genesis fork version is phase0's.
enum class Fork : std::uint8_t {
    phase0,
    altair,
    bellatrix,
    capella,
    deneb,
    electra,
    fulu,
    gloas,
    heze
};
constexpr std::size_t FORK_COUNT = 9;

/// The names of a fork after phase 0: its configuration keys and its execution-layer fork.
constexpr const ForkNames& names_of(Fork fork) {
    return CONSENSUS_FORKS[static_cast<std::size_t>(fork) - 1];
}
constexpr bool is_named(Fork fork, std::string_view name) {
    return names_of(fork).consensus == name;
}
static_assert(FORK_COUNT == 1 + std::size(CONSENSUS_FORKS) && is_named(Fork::altair, "altair") &&
                  is_named(Fork::bellatrix, "bellatrix") && is_named(Fork::capella, "capella") &&
                  is_named(Fork::deneb, "deneb") && is_named(Fork::electra, "electra") &&
                  is_named(Fork::fulu, "fulu") && is_named(Fork::gloas, "gloas") &&
                  is_named(Fork::heze, "heze"),
              "the forks in the order of the table of fork names");

constexpr std::uint64_t FAR_FUTURE_EPOCH = ~std::uint64_t{0};
}  // namespace vardel::consensus
