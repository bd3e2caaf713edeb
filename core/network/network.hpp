// The network that a configuration describes, as every program reads it: the chain's timing, the
// forks that the execution layer schedules by time (the consensus forks from Capella on and the
// blob-parameter-only forks after Fulu) with their epochs, times and blob keys, and the rules
// that every program applies to them. Each value is read when a step asks for it, so a key that
// no step needs cannot fail a run.
#pragma once

#include <gmpxx.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.hpp"
#include "core/network/fork_names.hpp"

namespace vardel::network {

/// The BPO forks that may follow Fulu, bpo1 first.
inline constexpr int BPO_FORKS = 5;

/// Slots per epoch of the mainnet preset, and of every other preset_base (the minimal preset's).
inline constexpr std::uint64_t MAINNET_SLOTS_PER_EPOCH = 32;
inline constexpr std::uint64_t OTHER_SLOTS_PER_EPOCH = 8;

/// The most blob commitments a block body holds, in both presets: no blob maximum goes beyond.
inline constexpr std::uint64_t MAX_BLOB_COMMITMENTS_PER_BLOCK = 4096;

/// The networks whose genesis is published: their chain ids and their folders.
struct NamedNetwork {
    long chain_id;
    std::string_view folder;
};
inline constexpr NamedNetwork NAMED_NETWORKS[] = {
    {1, "mainnet"}, {11155111, "sepolia"}, {17000, "holesky"}, {560048, "hoodi"}};

/// The named network of `chain_id`, or nullptr for a custom network.
const NamedNetwork* named_network(const mpz_class& chain_id) noexcept;

/// MAINNET_SLOTS_PER_EPOCH when preset_base is the text "mainnet", else OTHER_SLOTS_PER_EPOCH.
std::uint64_t slots_per_epoch(const config::Node& preset_base) noexcept;

/// A fork that the execution layer schedules by time.
struct TimedFork {
    std::string_view consensus;  ///< "capella", ..., "bpo1" to "bpo5"
    std::string_view execution;  ///< "shanghai", ..., "bpo1" to "bpo5"
    std::string_view epoch_key;
    int bpo = 0;               ///< 1 to 5 for a BPO fork
    bool blob_entry = false;   ///< carries blob keys of its own
    bool custom_only = false;  ///< set by the published file on a named network
};

namespace detail {
enum class Blobs : bool { none, own };
enum class Networks : bool { every, custom_only };
consteval TimedFork consensus_timed_fork(std::string_view name, Blobs blobs, Networks networks) {
    const ForkNames& names = consensus_fork(name);
    return {names.consensus,     names.execution,
            names.epoch_key,     0,
            blobs == Blobs::own, networks == Networks::custom_only};
}
}  // namespace detail

/// The forks in the order whose times the execution clients require: Geth's
/// CheckConfigForkOrder (params/config.go) and Besu's milestones (ProtocolScheduleBuilder)
/// take shanghai, cancun, prague, osaka, bpo1 to bpo5, amsterdam. Amsterdam keeps the blob
/// parameters in force: no client reads an entry of its own.
inline constexpr std::array<TimedFork, 4 + BPO_FORKS + 1> TIMED_FORKS = {
    detail::consensus_timed_fork("capella", detail::Blobs::none, detail::Networks::custom_only),
    detail::consensus_timed_fork("deneb", detail::Blobs::own, detail::Networks::custom_only),
    detail::consensus_timed_fork("electra", detail::Blobs::own, detail::Networks::every),
    detail::consensus_timed_fork("fulu", detail::Blobs::own, detail::Networks::every),
    TimedFork{"bpo1", "bpo1", "bpo1_fork_epoch", 1, true, false},
    TimedFork{"bpo2", "bpo2", "bpo2_fork_epoch", 2, true, false},
    TimedFork{"bpo3", "bpo3", "bpo3_fork_epoch", 3, true, false},
    TimedFork{"bpo4", "bpo4", "bpo4_fork_epoch", 4, true, false},
    TimedFork{"bpo5", "bpo5", "bpo5_fork_epoch", 5, true, false},
    detail::consensus_timed_fork("gloas", detail::Blobs::none, detail::Networks::every),
};

constexpr bool bpo_forks_follow_fulu() {
    for (int i = 1; i <= BPO_FORKS; ++i) {
        const TimedFork& fork = TIMED_FORKS[static_cast<std::size_t>(i) + 3];
        if (fork.bpo != i || fork.epoch_key.substr(0, 4) != fork.consensus) return false;
    }
    return TIMED_FORKS[3].consensus == "fulu";
}
static_assert(bpo_forks_follow_fulu(), "bpo1 to bpo5 right after Fulu, each named by its number");

[[noreturn]] void unknown_timed_fork();  // never defined: a call does not compile

/// The table's entry of `name`; a name not in the table does not compile.
consteval const TimedFork& timed_fork(std::string_view name) {
    for (const TimedFork& fork : TIMED_FORKS) {
        if (fork.consensus == name) return fork;
    }
    unknown_timed_fork();
}

/// The BPO fork `number`, 1 to BPO_FORKS.
constexpr const TimedFork& bpo_fork(int number) {
    return TIMED_FORKS[static_cast<std::size_t>(number) + 3];
}

/// The three blob values of a blob-carrying fork, and the stems of their configuration keys.
enum class BlobValue : std::uint8_t { target, max, fraction };
inline constexpr std::array<BlobValue, 3> BLOB_VALUES = {BlobValue::target, BlobValue::max,
                                                         BlobValue::fraction};
inline constexpr std::string_view BLOB_KEY_STEMS[] = {
    "target_blobs_per_block", "max_blobs_per_block", "basefee_update_fraction"};

/// The configuration key of `value` for the execution fork `execution`:
/// max_blobs_per_block_prague.
std::string blob_key(BlobValue value, std::string_view execution);

/// A fork's time as the ordering rule names it: `where` is the configuration key with its place,
/// or a published file's key.
struct ForkTime {
    std::string where;
    std::string_view execution;
    mpz_class time;
};

/// The execution clients refuse a genesis whose fork times are out of TIMED_FORKS' order: throws
/// Failure naming both forks when one is before a fork earlier in `in_order` (equal is fine).
void refuse_out_of_order(std::span<const ForkTime> in_order);

/// The integer conversion of chain_id, which tells a named network from a custom one.
mpz_class chain_id(const config::Document& config);

/// The configuration read as a network. It keeps a reference to `config`, which must outlive it.
class Network {
public:
    /// `named`: whether chain_id is a named network's, whose published file sets the forks that
    /// are custom_only and what the configuration leaves unset.
    Network(const config::Document& config, bool named) : config_(config), named_(named) {}

    const config::Document& config() const noexcept { return config_; }
    bool is_named() const noexcept { return named_; }

    // The chain's timing, each the integer conversion of its key.
    mpz_class genesis_timestamp() const;
    mpz_class genesis_delay() const;
    mpz_class slot_duration() const;
    std::uint64_t slots_per_epoch() const;
    /// The consensus layer's genesis time: genesis_timestamp + genesis_delay.
    mpz_class genesis_time() const;
    /// genesis_time() + epoch * slots per epoch * slot_duration_in_seconds, unbounded. Reads
    /// genesis_timestamp, genesis_delay, the epoch, preset_base and the slot duration in that
    /// order; `epoch_key` names the epoch in diagnostics.
    mpz_class fork_timestamp(std::string_view epoch_key, const config::Node& epoch) const;

    /// Whether the fork's key is set.
    bool is_set(const TimedFork& fork) const;
    /// Whether this run schedules the fork: set, and on a named network one that the published
    /// file leaves to the configuration.
    bool is_scheduled(const TimedFork& fork) const;
    /// The fork's configured epoch (needed: throws Failure when absent) and its place.
    const config::Node& epoch(const TimedFork& fork) const;
    std::string where(const TimedFork& fork) const;
    /// The integer conversion of the epoch.
    mpz_class epoch_number(const TimedFork& fork) const;
    /// Whether the epoch passes the zero test (integer 0, float zero, false; text never does).
    bool at_zero(const TimedFork& fork) const;
    /// 0 at zero, else fork_timestamp: a quoted "0" is genesis_time().
    mpz_class time(const TimedFork& fork) const;
    /// Whether this run schedules the fork in force at the execution genesis block, whose
    /// timestamp is genesis_timestamp: at zero, or a time not after it. False for a fork that is
    /// not scheduled.
    bool active_at_genesis(const TimedFork& fork) const;
    /// The fork's time as the ordering rule names it.
    ForkTime fork_time(const TimedFork& fork) const;
    /// The times of the forks this run schedules, in TIMED_FORKS' order.
    std::vector<ForkTime> scheduled_times() const;

    /// The configured blob value of a blob-carrying fork (needed) and its key.
    const config::Node& blob_value(const TimedFork& fork, BlobValue value) const;

    // The rules every program applies. Each throws Failure naming the configuration's keys.

    /// A BPO fork changes the blob schedule that Fulu started, and each follows the one before;
    /// Gloas follows Fulu. Nothing for the other forks.
    void refuse_missing_predecessor(const TimedFork& fork) const;
    /// A BPO fork's max_blobs_per_block above MAX_BLOB_COMMITMENTS_PER_BLOCK, when the value is
    /// an integer or converts to one (other values are left to the step that reads them).
    void refuse_blob_maximum(const TimedFork& fork) const;
    /// Two scheduled BPO forks at one converted epoch.
    void refuse_shared_bpo_epochs() const;

private:
    mpz_class integer_of(std::string_view key) const;

    const config::Document& config_;
    bool named_;
};

}  // namespace vardel::network
