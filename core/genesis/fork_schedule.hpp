// The fork and blob schedule: terminal total difficulty, fork timestamps from consensus-layer
// epochs, and the blob parameters of each blob-carrying fork, the blob-parameter-only (BPO) forks
// after Fulu included.
#pragma once

#include <gmpxx.h>

#include <span>
#include <string_view>

#include "core/config/config.hpp"
#include "core/genesis/genesis_origin.hpp"
#include "core/json/value.hpp"
#include "core/network/network.hpp"

namespace vardel {

/// How one format names and writes the fork settings; each format defines its own.
struct ForkForms {
    /// The time keys that each fork block sets, all to the same value.
    std::span<const std::string_view> capella_keys;
    std::span<const std::string_view> deneb_keys;
    std::span<const std::string_view> electra_keys;
    std::span<const std::string_view> fulu_keys;
    /// One time key per BPO fork, bpo1 first; empty where a format's clients learn a BPO fork's
    /// time from its blob schedule entry alone.
    std::span<const std::string_view> bpo_keys;
    std::span<const std::string_view> gloas_keys;
    /// Custom networks: the deneb block starts the blob schedule as Nethermind's array of
    /// {timestamp, target, max, baseFeeUpdateFraction} entries instead of an object by fork name.
    bool blob_schedule_array = false;
    /// Whether the format's clients read blob values as numbers, so that "0x9" and 9 are equal;
    /// otherwise two values are equal only as the same JSON value.
    bool numeric_blob_values = false;
    /// A computed integer as the format writes it: a fork time, or the zero of a terminal total
    /// difficulty of zero.
    json::Value (*quantity)(const mpz_class& value) = nullptr;
    /// A configured value (the terminal total difficulty, a blob value) as the format writes it.
    /// `where` names the value in diagnostics; a copy of the value counts against `budget`.
    json::Value (*configured)(const config::Node& value, std::string_view where,
                              config::AliasBudget& budget) = nullptr;
    /// Sets what a format adds to the fork container after a terminal total difficulty of zero,
    /// the merge having happened before genesis; nullptr when it adds nothing.
    void (*merged_at_genesis)(json::Object& fork_container) = nullptr;
};

/// Writes the TTD, capella, deneb, electra, fulu, bpo1 to bpo5 and gloas settings into
/// `fork_container` (the first three on custom networks only), then refuses what the network's
/// rules refuse: fork times out of order, two BPO forks at one epoch. On a named network the
/// published file's own times of the forks that the configuration leaves unset take part in the
/// order, read from the format's first time key of each fork; a chainspec has no time key of a
/// BPO fork (its blob schedule entry says when), so only configured BPO times take part there.
void apply_fork_schedule(json::Value& document, const GenesisOrigin& origin,
                         std::string_view fork_container, const ForkForms& forms,
                         const network::Network& network);

/// Runs the fork blocks of a custom network against a fork container of its own, in the forms
/// of the Geth format (times as integers, values as configured), for a program that writes no
/// genesis file but must refuse what windrel refuses: a missing blob key, Osaka's values
/// changed, a predecessor missing, forks out of order.
void check_fork_schedule(const network::Network& network);

}  // namespace vardel
