// The consensus layer's chain config (config.yaml) of a devnet, read from the generators' YAML
// configuration: fork versions and epochs, genesis time and validator count, slot duration,
// deposit contract, blob limits and the BPO blob schedule; every other value is the preset's.
#pragma once

#include <gmpxx.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "beacon/deposits.hpp"
#include "core/config/config.hpp"
#include "core/consensus/fork.hpp"
#include "core/network/network.hpp"

namespace vardel::beacon {

using consensus::FAR_FUTURE_EPOCH;
using consensus::Fork;
using consensus::FORK_COUNT;
using consensus::names_of;
using consensus::Preset;

/// The most validators a genesis may hold here: far beyond mainnet's million, and a bound on a
/// run's time (keys and signatures take some 1.5 ms of CPU each).
constexpr std::uint64_t MAX_GENESIS_VALIDATORS = std::uint64_t{1} << 22;

struct BlobScheduleEntry {
    std::uint64_t epoch = 0;
    std::uint64_t max_blobs_per_block = 0;
};

struct ChainConfig {
    Preset preset = Preset::mainnet;
    mpz_class terminal_total_difficulty;
    std::uint64_t min_genesis_active_validator_count = 0;
    std::uint64_t min_genesis_time = 0;
    std::uint64_t genesis_delay = 0;
    std::array<Version, FORK_COUNT> fork_versions{};
    std::array<std::uint64_t, FORK_COUNT> fork_epochs{};
    std::uint64_t seconds_per_slot = 0;
    std::uint64_t deposit_chain_id = 0;
    std::string deposit_contract_address;  ///< "0x" and 40 hex digits, as configured
    std::uint64_t max_blobs_per_block_deneb = 0;
    std::uint64_t max_blobs_per_block_electra = 0;
    std::vector<BlobScheduleEntry> blob_schedule;  ///< the BPO forks, in epoch order

    std::uint64_t epoch_slots = 0;             ///< the network's slots per epoch
    std::uint64_t consensus_genesis_time = 0;  ///< the network's genesis time

    std::uint64_t slots_per_epoch() const noexcept { return epoch_slots; }
    std::uint64_t genesis_time() const noexcept { return consensus_genesis_time; }
    /// The latest fork whose epoch is 0: the fork the genesis state is built for.
    Fork genesis_fork() const noexcept;
};

/// Reads the chain config's keys from the configuration, its timing and forks through the
/// network model. Throws vardel::Failure naming the key and its place for a missing or unusable
/// value: a preset other than
/// mainnet and minimal, a fork version that is not four bytes, Capella not at genesis, a
/// consensus fork without the one before it, what the network's rules refuse (fork
/// times out of order, BPO forks at one epoch or above the blob limit), a validator count of 0
/// or above MAX_GENESIS_VALIDATORS, a deposit contract address that is not 20 bytes of hex, a
/// time beyond 64 bits.
ChainConfig read_chain_config(const network::Network& network);

/// The configuration's network, which must be a custom one: a named network's chain_id is
/// refused (its consensus genesis is published with it).
network::Network custom_network(const config::Document& config);

/// config.yaml: the keys in the order and sections of ethereum/consensus-specs
/// configs/mainnet.yaml.
std::string chain_config_text(const ChainConfig& chain);

}  // namespace vardel::beacon
