// Whether a consensus state and config describe the chain of an execution genesis file: the
// state starts from that file's block, the config's fork epochs give the file's fork times from
// the state's genesis time, and both layers hold one blob schedule.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "hash/consensus_files.hpp"

namespace vardel::hash {

/// The consensus files of a run, each with its path: one state and one config at most.
struct ConsensusSide {
    std::optional<std::pair<std::string, ConsensusState>> state;
    std::optional<std::pair<std::string, ConsensusConfig>> config;

    /// Keeps the state or config read from `path` and returns its summary lines. Throws Failure
    /// for a second state or a second config.
    std::string add(const std::string& path, InputFile&& file);

    /// Throws Failure when the execution files named (any when `with_execution`) cannot be
    /// compared with what this side holds: a state needs its config, whose fork epochs and blob
    /// schedule it is compared by, and a config needs the state, whose genesis time starts its
    /// fork times.
    void check_complete(bool with_execution) const;

    /// The first difference, as "<file> differs from <file>: ...": the state against its config
    /// (preset, fork at genesis, fork version), the state's block against `execution`'s, then
    /// the config's fork times in fork order and its blob maxima in time order against
    /// `execution`'s schedule. `execution` is null when no execution file was named.
    std::optional<std::string> first_difference(const Genesis* execution,
                                                const std::string& execution_path) const;
};

/// "genesis.ssz: fulu state 0x… (64 validators)" and the line of its genesis time,
/// genesis_validators_root, preset and execution block.
std::string state_summary(const std::string& path, const ConsensusState& state);

/// "config.yaml: consensus config, minimal preset, 6 s slots" and the line of its fork epochs
/// and blob maxima.
std::string config_summary(const std::string& path, const ConsensusConfig& config);

}  // namespace vardel::hash
