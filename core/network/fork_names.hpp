// The forks of the two layers that activate together. The configuration names a fork as the
// consensus layer does (deneb_fork_epoch), the genesis files as the execution layer does
// (cancunTime, the "cancun" blob entry): this table is the one place that pairs the names.
#pragma once

#include <string_view>

namespace vardel {

struct ForkNames {
    std::string_view consensus;
    /// The execution-layer fork that activates at the consensus fork's epoch; empty for none.
    std::string_view execution;
    /// The configuration's key of the fork's epoch: the consensus name and "_fork_epoch".
    std::string_view epoch_key;
};

/// The consensus layer's forks after phase 0, in order. Altair changed nothing on the execution
/// layer; Bellatrix's fork is the merge, which genesis files mark by a terminal total difficulty
/// instead of a time; no client's source names Heze's execution fork yet.
inline constexpr ForkNames CONSENSUS_FORKS[] = {
    {"altair", "", "altair_fork_epoch"},           {"bellatrix", "paris", "bellatrix_fork_epoch"},
    {"capella", "shanghai", "capella_fork_epoch"}, {"deneb", "cancun", "deneb_fork_epoch"},
    {"electra", "prague", "electra_fork_epoch"},   {"fulu", "osaka", "fulu_fork_epoch"},
    {"gloas", "amsterdam", "gloas_fork_epoch"},    {"heze", "", "heze_fork_epoch"},
};

constexpr bool epoch_keys_follow_names() {
    constexpr std::string_view SUFFIX = "_fork_epoch";
    for (const ForkNames& fork : CONSENSUS_FORKS) {
        if (!fork.epoch_key.starts_with(fork.consensus) ||
            fork.epoch_key.substr(fork.consensus.size()) != SUFFIX)
            return false;
    }
    return true;
}
static_assert(epoch_keys_follow_names(), "an epoch key is its fork's name and _fork_epoch");

[[noreturn]] void unknown_consensus_fork();  // never defined: a call does not compile

/// The table's entry of the consensus fork `name`; a name not in the table does not compile.
consteval const ForkNames& consensus_fork(std::string_view name) {
    for (const ForkNames& fork : CONSENSUS_FORKS) {
        if (fork.consensus == name) return fork;
    }
    unknown_consensus_fork();
}

}  // namespace vardel
