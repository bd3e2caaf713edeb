// The fork and blob schedule: terminal total difficulty, fork timestamps from consensus-layer
// epochs, and the blob parameters of each blob-carrying fork.
#pragma once

#include <gmpxx.h>

#include <span>
#include <string_view>

#include "core/config/config.hpp"
#include "core/genesis/genesis_origin.hpp"
#include "core/json/json.hpp"

namespace vardel {

/// How one format names and writes the fork settings.
struct ForkForms {
    std::span<const std::string_view> capella_keys;
    std::span<const std::string_view> deneb_keys;
    std::span<const std::string_view> electra_keys;
    std::span<const std::string_view> fulu_keys;
    /// Fork times, TTD and blob values as hex_quantity text (chainspec) instead of integers and
    /// verbatim copies (Besu, Geth).
    bool hexadecimal = false;
    /// A zero TTD also sets terminalTotalDifficultyPassed (Geth).
    bool marks_ttd_passed = false;
};

/// Fork keys of the chainspec format (EIP transition timestamps in `params`).
extern const ForkForms CHAINSPEC_FORK_FORMS;
/// Fork keys of the Besu genesis format (`shanghaiTime` and so on in `config`).
extern const ForkForms BESU_FORK_FORMS;
/// As Besu, plus terminalTotalDifficultyPassed on a zero TTD.
extern const ForkForms GETH_FORK_FORMS;

/// genesis_timestamp + genesis_delay + epoch * slots per epoch * slot_duration_in_seconds, with
/// 32 slots per epoch for preset_base "mainnet" and 8 otherwise. `epoch_key` names the epoch in
/// diagnostics.
mpz_class fork_timestamp(const config::Document& config, std::string_view epoch_key,
                         const config::Node& epoch);

/// Writes the TTD, capella, deneb, electra and fulu settings into `fork_container` (the first
/// three on custom networks only).
void apply_fork_schedule(json::Value& document, const GenesisOrigin& origin,
                         std::string_view fork_container, const ForkForms& forms,
                         const config::Document& config);

}  // namespace vardel
