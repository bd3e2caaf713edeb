// The consensus side of a devnet as vardel-hash reads it: a genesis BeaconState (genesis.ssz)
// and a chain config (config.yaml), told apart from the execution genesis files by their
// content, whatever their names.
#pragma once

#include <gmpxx.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/consensus/fork.hpp"
#include "core/consensus/preset.hpp"
#include "core/consensus/types.hpp"
#include "hash/genesis.hpp"

namespace vardel::hash {

inline constexpr std::size_t CONSENSUS_FORK_COUNT = consensus::FORK_COUNT;
using ConsensusFork = consensus::Fork;
using consensus::Preset;

std::string_view preset_name(Preset preset) noexcept;
/// "phase0", "altair", ..., as the consensus specs name the forks.
std::string_view consensus_fork_name(ConsensusFork fork) noexcept;
/// A chain config's key of `fork`: "ELECTRA" and `suffix` ("_FORK_EPOCH"), or for phase0
/// "GENESIS_FORK_VERSION".
std::string fork_key(ConsensusFork fork, std::string_view suffix);

/// What vardel-hash takes from a BeaconState: the fork and preset whose layout it has, and the
/// values that tie it to its config and to the execution genesis block.
struct ConsensusState {
    ConsensusFork fork = ConsensusFork::capella;
    Preset preset = Preset::mainnet;
    std::uint64_t genesis_time = 0;
    consensus::Root genesis_validators_root{};
    consensus::Version current_version{};
    std::uint64_t validator_count = 0;
    consensus::Root state_root{};  ///< the state's hash tree root
    /// The execution block the state starts from: its payload header's block_hash.
    consensus::Root block_hash{};
};

/// An entry of BLOB_SCHEDULE.
struct BlobScheduleEntry {
    std::uint64_t epoch = 0;
    std::uint64_t max_blobs_per_block = 0;
};

/// The keys of a chain config that tie it to its state and to the execution files.
struct ConsensusConfig {
    Preset preset = Preset::mainnet;
    std::uint64_t seconds_per_slot = 0;
    /// By fork, phase0's the GENESIS_FORK_VERSION; a fork without its keys is not scheduled.
    std::array<consensus::Version, CONSENSUS_FORK_COUNT> fork_versions{};
    std::array<std::uint64_t, CONSENSUS_FORK_COUNT> fork_epochs{};
    std::uint64_t max_blobs_per_block = 0;          ///< MAX_BLOBS_PER_BLOCK, from Deneb
    std::uint64_t max_blobs_per_block_electra = 0;  ///< from Electra
    std::vector<BlobScheduleEntry> blob_schedule;   ///< in epoch order

    bool is_scheduled(ConsensusFork fork) const noexcept {
        return fork_epochs[static_cast<std::size_t>(fork)] != consensus::FAR_FUTURE_EPOCH;
    }
    std::uint64_t epoch_of(ConsensusFork fork) const noexcept {
        return fork_epochs[static_cast<std::size_t>(fork)];
    }
    /// The latest fork at epoch 0: the fork a genesis state of this config is built for.
    ConsensusFork genesis_fork() const noexcept;
    /// MAX_BLOBS_PER_BLOCK in force at `epoch`, as the consensus clients take it: Deneb's,
    /// Electra's, and from Fulu the last BLOB_SCHEDULE entry not after the epoch (Electra's
    /// before the first); none before Deneb.
    std::optional<std::uint64_t> max_blobs_at(std::uint64_t epoch) const;
};

/// The forks whose BeaconState vardel-hash reads, in order.
inline constexpr ConsensusFork STATE_FORKS[] = {ConsensusFork::capella, ConsensusFork::deneb,
                                                ConsensusFork::electra, ConsensusFork::fulu,
                                                ConsensusFork::gloas};

/// Whether `bytes` have the layout of a BeaconState of one of STATE_FORKS in either preset: the
/// offset of its first variable-size field (historical_roots) where that variant has it,
/// pointing just past the variant's fixed part. No text file has such bytes.
bool has_state_layout(std::span<const std::uint8_t> bytes);

/// Reads a BeaconState. Its fork and preset are those of the variant whose layout the bytes
/// have and as which they decode (Capella's and Deneb's states share their fixed part, and
/// their payload headers tell them apart). Throws Failure naming `name`, in one line, for bytes
/// that are no such state, with the decoding error of the latest variant of that layout.
ConsensusState read_state(std::span<const std::uint8_t> bytes, const std::string& name);

/// Reads a chain config from YAML text (core/config's reader; each scalar is taken as the text
/// it is written as, since a version such as 0x10000038 is no integer). Throws Failure naming
/// the file and the key's place for a missing or unusable value.
ConsensusConfig read_consensus_config(std::string_view text, const std::string& name);

/// One file named on vardel-hash's command line.
using InputFile = std::variant<Genesis, ConsensusState, ConsensusConfig>;

/// Reads the file at `path`: a BeaconState when its bytes have a state's layout; else a chain
/// config when its text does not start as JSON does (`{` or `[` after white space, or a
/// byte-order mark) and reads as a YAML mapping with PRESET_BASE; else an execution genesis file,
/// read_genesis's.
InputFile read_input(const std::string& path, Slots slots);

}  // namespace vardel::hash
