/*
 * Checks that a consensus state, a chain config and an execution genesis file describe one chain,
 * and words the first disagreement. ConsensusSide::add collects the consensus files,
 * check_complete then refuses a lone one if execution files are named, and first_difference runs
 * the comparisons in order, stopping at the first that yields text. The comparison helpers return
 * an empty optional for agreement, otherwise a phrase that gets both file names put in front.
 * Clock joins the layers: it turns config epochs into execution timestamps and back, counted from
 * the state's genesis time.
 */
#include "hash/cross_layer.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "core/failure.hpp"
#include "core/text/hex.hpp"

namespace vardel::hash {
namespace {

using consensus::FAR_FUTURE_EPOCH;

/// The execution fork that activates with `fork`, as the fork schedule names it; none for the
/// forks that the schedule marks otherwise (Bellatrix by a difficulty) or not at all.
std::optional<Fork> execution_fork(ConsensusFork fork) {
    if (fork == ConsensusFork::phase0) return std::nullopt;
    const std::string_view name = consensus::names_of(fork).execution;
    // The pairing is by name, not by position in the two enums. An empty name matches nothing, so
    // such a fork comes out as unpaired and fork_times skips it.
    for (std::size_t i = 0; i < FORK_COUNT; ++i)
        if (!name.empty() && fork_name(static_cast<Fork>(i)) == name) return static_cast<Fork>(i);
    return std::nullopt;
}

/// The consensus layer's clock: epochs from the state's genesis time, in the config's slots.
class Clock {
public:
    // The epoch length is a product of big integers, so a large SECONDS_PER_SLOT cannot overflow
    // it. With 8 slots per epoch of 6 s each, an epoch lasts 48 s.
    Clock(const ConsensusState& state, const ConsensusConfig& config)
        : genesis_(static_cast<unsigned long>(state.genesis_time)),
          epoch_seconds_(mpz_class(static_cast<unsigned long>(
                             consensus::preset_values(config.preset).slots_per_epoch)) *
                         mpz_class(static_cast<unsigned long>(config.seconds_per_slot))) {}

    const mpz_class& genesis() const noexcept { return genesis_; }
    mpz_class time_of(std::uint64_t epoch) const {
        // The epoch goes through decimal text to keep all 64 bits whatever the width of unsigned
        // long. With genesis 1000 and epochs of 48 s, epoch 2 starts at 1000 + 2 * 48 = 1096.
        return genesis_ + mpz_class(std::to_string(epoch)) * epoch_seconds_;
    }
    /// The epoch in force at `time`; a time not after genesis is in epoch 0, as a fork at epoch 0
    /// is active from the genesis block on.
    std::uint64_t epoch_at(const mpz_class& time) const {
        if (time <= genesis_) return 0;
        // A config always has slots of some length; one made by hand may not.
        if (epoch_seconds_ == 0) return std::numeric_limits<std::uint64_t>::max();
        // The difference is positive here, so the division rounds down: with genesis 1000 and
        // epochs of 48 s, time 1095 gives 95 / 48 = epoch 1, and 1096 gives epoch 2.
        const mpz_class epoch = (time - genesis_) / epoch_seconds_;
        // Saturates instead of letting std::stoull throw on a time too far ahead for a 64-bit
        // epoch.
        if (epoch > mpz_class(std::to_string(std::numeric_limits<std::uint64_t>::max())))
            return std::numeric_limits<std::uint64_t>::max();
        return std::stoull(epoch.get_str());
    }
    /// Whether an execution fork at `time` is the consensus fork at `epoch`: at its time, or for
    /// epoch 0 at any time up to genesis.
    bool same_moment(std::uint64_t epoch, const mpz_class& time) const {
        // With genesis 1000, an execution fork at time 0 matches epoch 0 just as one at 1000 does.
        // Later epochs need the exact second.
        return epoch == 0 ? time <= genesis_ : time == time_of(epoch);
    }

private:
    mpz_class genesis_;
    mpz_class epoch_seconds_;
};

std::string shown(const std::optional<std::uint64_t>& maximum) {
    return maximum ? std::to_string(*maximum) : std::string("none");
}

/// The largest number of blobs the execution schedule allows in a block at `time`.
std::optional<std::uint64_t> execution_max_at(const Schedule& schedule, const mpz_class& time) {
    // Stays empty when `time` is before the first step, which is distinct from a maximum of 0.
    std::optional<std::uint64_t> found;
    for (const BlobStep& step : schedule.blobs) {
        // Relies on schedule.blobs being in ascending order of `from`: the last step not after
        // `time` wins, and the scan ends at the first later one.
        if (step.from > time) break;
        const mpz_class& max = step.parameters.max;
        // A maximum too large for unsigned long is clamped, as the consensus side counts in 64
        // bits.
        found = max.fits_ulong_p() ? max.get_ui() : std::numeric_limits<std::uint64_t>::max();
    }
    return found;
}

std::optional<std::string> state_against_config(const ConsensusState& state,
                                                const ConsensusConfig& config) {
    if (state.preset != config.preset)
        return "its preset is " + std::string(preset_name(state.preset)) + ", not " +
               std::string(preset_name(config.preset)) + " (PRESET_BASE)";
    if (state.fork != config.genesis_fork())
        return "its fork is " + std::string(consensus_fork_name(state.fork)) + ", not " +
               std::string(consensus_fork_name(config.genesis_fork())) +
               " (the latest fork at epoch 0)";
    // The fork check above has passed, so this is the version of the config's own genesis fork.
    // Checking the version first would report a fork mismatch as a mere version mismatch.
    const consensus::Version& expected = config.fork_versions[static_cast<std::size_t>(state.fork)];
    if (state.current_version != expected)
        return "fork.current_version is " + hex_text(state.current_version) + ", not " +
               fork_key(state.fork, "_FORK_VERSION") + " " + hex_text(expected);
    return std::nullopt;
}

std::optional<std::string> fork_times(const Clock& clock, const ConsensusConfig& config,
                                      std::string_view config_path, const Schedule& schedule,
                                      std::string_view execution_path) {
    // Starts after phase0, which has no execution counterpart. Going in fork order makes the
    // earliest disagreeing fork the one reported.
    for (std::size_t i = 1; i < CONSENSUS_FORK_COUNT; ++i) {
        const auto fork = static_cast<ConsensusFork>(i);
        const std::optional<Fork> paired = execution_fork(fork);
        if (!paired) continue;
        const std::optional<mpz_class>& time = schedule.of(*paired);
        const bool scheduled = config.is_scheduled(fork);
        const std::uint64_t epoch = config.epoch_of(fork);
        // A fork absent from both layers is agreement; one present in a single layer falls through
        // to the message.
        if (!scheduled && !time) continue;
        if (scheduled && time && clock.same_moment(epoch, *time)) continue;
        const std::string epoch_key = fork_key(fork, "_FORK_EPOCH");
        // The unscheduled case comes first because the epoch then holds FAR_FUTURE_EPOCH, which
        // must not be shown as a time. For epoch 2 at genesis 1000 with 48 s epochs, the text is
        // "at 1096" followed by the key and 2.
        std::string consensus_side;
        if (!scheduled)
            consensus_side = "not active";
        else if (epoch == 0)
            consensus_side = "at genesis " + clock.genesis().get_str() + " (" + epoch_key + " 0)";
        else
            consensus_side = "at " + clock.time_of(epoch).get_str() + " (" + epoch_key + " " +
                             std::to_string(epoch) + ")";
        std::string difference(fork_name(*paired));
        difference.append(" ").append(consensus_side).append(" in ").append(config_path);
        difference.append(", ").append(time ? "at " + time->get_str() : "not active");
        return difference.append(" in ").append(execution_path);
    }
    return std::nullopt;
}

/// The epochs from which the consensus layer's blob maximum may change: Deneb's, Electra's,
/// Fulu's, and each BLOB_SCHEDULE entry's from Fulu on.
std::vector<std::uint64_t> blob_epochs(const ConsensusConfig& config) {
    std::vector<std::uint64_t> epochs;
    for (const ConsensusFork fork :
         {ConsensusFork::deneb, ConsensusFork::electra, ConsensusFork::fulu})
        if (config.is_scheduled(fork)) epochs.push_back(config.epoch_of(fork));
    // Entries count only once Fulu is active, so an earlier one is raised to Fulu's epoch. With
    // Deneb and Electra at 0, Fulu at 10 and entries at 5 and 20, the list is 0, 0, 10, 10, 20,
    // which ends as 0, 10, 20.
    if (config.is_scheduled(ConsensusFork::fulu))
        for (const BlobScheduleEntry& entry : config.blob_schedule)
            epochs.push_back(std::max(entry.epoch, config.epoch_of(ConsensusFork::fulu)));
    // std::unique drops only adjacent duplicates, so the sort must precede it. The binary search
    // in blob_maxima needs the sorted order too.
    std::sort(epochs.begin(), epochs.end());
    epochs.erase(std::unique(epochs.begin(), epochs.end()), epochs.end());
    return epochs;
}

std::optional<std::string> blob_maxima(const Clock& clock, const ConsensusConfig& config,
                                       std::string_view config_path, const Schedule& schedule,
                                       std::string_view execution_path) {
    // Both maxima change only in steps, so it is enough to compare them at the moments where
    // either layer may step.
    const std::vector<std::uint64_t> epochs = blob_epochs(config);
    std::vector<mpz_class> times;
    times.reserve(epochs.size() + schedule.blobs.size());
    for (const std::uint64_t epoch : epochs)
        times.push_back(clock.time_of(epoch));
    for (const BlobStep& step : schedule.blobs)
        times.push_back(step.from);
    // Merges the two layers' moments so that the earliest difference is found first. A moment
    // present in both is merely compared twice.
    std::sort(times.begin(), times.end());
    for (const mpz_class& time : times) {
        const std::optional<std::uint64_t> consensus_max =
            config.max_blobs_at(clock.epoch_at(time));
        const std::optional<std::uint64_t> execution_max = execution_max_at(schedule, time);
        // An empty maximum equals only another empty one, so "none" on one side and 0 on the other
        // is a difference.
        if (consensus_max != execution_max)
            return "max blobs per block " + shown(consensus_max) + " from " + time.get_str() +
                   " in " + std::string(config_path) + ", " + shown(execution_max) + " in " +
                   std::string(execution_path);
    }
    // A change of the execution parameters that keeps the maximum is a fork too, and the
    // consensus layer must have it.
    for (const BlobStep& step : schedule.blobs) {
        const std::uint64_t epoch = clock.epoch_at(step.from);
        // epoch_at rounds down, so same_moment rejects a step inside an epoch: with genesis 1000
        // and 48 s epochs, 1100 falls in epoch 2, which starts at 1096. A step on a boundary must
        // still be at one of the listed epochs.
        if (!clock.same_moment(epoch, step.from) ||
            !std::binary_search(epochs.begin(), epochs.end(), epoch))
            return "blob parameters change at " + step.from.get_str() + " in " +
                   std::string(execution_path) + ", at no fork of " + std::string(config_path);
    }
    return std::nullopt;
}

std::string differs(const std::string& file, const std::string& from, const std::string& what) {
    return file + " differs from " + from + ": " + what;
}

}  // namespace

std::string ConsensusSide::add(const std::string& path, InputFile&& file) {
    if (auto* read = std::get_if<ConsensusState>(&file)) {
        // Tested before storing, so the state already held survives the Failure.
        if (state)
            throw Failure(path + ": a second genesis state (" + state->first +
                          " is one): name one state and its config");
        state.emplace(path, *read);
        return state_summary(path, *read);
    }
    // `file` must hold a state or a config: std::get throws std::bad_variant_access for an
    // execution Genesis, which callers have to keep apart.
    auto& read = std::get<ConsensusConfig>(file);
    if (config)
        throw Failure(path + ": a second consensus config (" + config->first +
                      " is one): name one state and its config");
    config.emplace(path, std::move(read));
    // `read` has been moved from, so the summary is made from the stored config.
    return config_summary(path, config->second);
}

void ConsensusSide::check_complete(bool with_execution) const {
    // Without an execution file, a lone state or config is accepted, as nothing needs the other
    // one.
    if (!with_execution) return;
    if (state && !config)
        throw Failure(state->first +
                      ": its config.yaml is needed too, whose fork epochs and blob schedule "
                      "are compared with the execution files");
    if (config && !state)
        throw Failure(config->first +
                      ": the genesis state is needed too, whose genesis time starts the fork "
                      "times compared with the execution files");
}

std::optional<std::string> ConsensusSide::first_difference(
    const Genesis* execution, const std::string& execution_path) const {
    if (state && config)
        if (auto found = state_against_config(state->second, config->second))
            return differs(state->first, config->first, *found);
    // A missing side counts as no difference here; check_complete is what reports it, so it has to
    // be called first.
    if (!execution || !state || !config) return std::nullopt;
    const auto& [state_path, read_state] = *state;
    // Compared before any times: if the state starts from another block, differences in the
    // schedules would say little.
    if (read_state.block_hash != execution->block_hash)
        return differs(state_path, execution_path,
                       "block hash is " + hex_text(read_state.block_hash) + ", not " +
                           hex_text(execution->block_hash));
    // Takes genesis time from the state but slots per epoch from the config's preset, which the
    // first check has matched to the state's.
    const Clock clock(read_state, config->second);
    if (auto found =
            fork_times(clock, config->second, config->first, execution->schedule, execution_path))
        return differs(config->first, execution_path, *found);
    if (auto found =
            blob_maxima(clock, config->second, config->first, execution->schedule, execution_path))
        return differs(config->first, execution_path, *found);
    return std::nullopt;
}

std::string state_summary(const std::string& path, const ConsensusState& state) {
    const std::uint64_t count = state.validator_count;
    return path + ": " + std::string(consensus_fork_name(state.fork)) + " state " +
           hex_text(state.state_root) + " (" + std::to_string(count) +
           (count == 1 ? " validator)\n" : " validators)\n") + "  genesis time " +
           std::to_string(state.genesis_time) + ", genesis_validators_root " +
           hex_text(state.genesis_validators_root) + ", " + std::string(preset_name(state.preset)) +
           " preset, block " + hex_text(state.block_hash) + "\n";
}

std::string config_summary(const std::string& path, const ConsensusConfig& config) {
    std::string forks;
    // Phase0 is left out, as its entry in the config is a version without an epoch key.
    for (std::size_t i = 1; i < CONSENSUS_FORK_COUNT; ++i) {
        const auto fork = static_cast<ConsensusFork>(i);
        if (!config.is_scheduled(fork)) continue;
        forks += (forks.empty() ? "epochs " : ", ") + std::string(consensus_fork_name(fork)) + " " +
                 std::to_string(config.epoch_of(fork));
    }
    std::string blobs;
    // Shared by the three sources below so that only the first item gets the heading: maxima 6 at
    // epoch 0 and 9 at epoch 5 give "max blobs 6 from epoch 0, 9 from epoch 5".
    const auto step = [&](std::uint64_t max, std::uint64_t epoch) {
        blobs += (blobs.empty() ? "max blobs " : ", ") + std::to_string(max) + " from epoch " +
                 std::to_string(epoch);
    };
    if (config.is_scheduled(ConsensusFork::deneb))
        step(config.max_blobs_per_block, config.epoch_of(ConsensusFork::deneb));
    if (config.is_scheduled(ConsensusFork::electra))
        step(config.max_blobs_per_block_electra, config.epoch_of(ConsensusFork::electra));
    // Entries are shown with their epochs as written, not raised to Fulu's as blob_epochs does for
    // the comparison.
    for (const BlobScheduleEntry& entry : config.blob_schedule)
        step(entry.max_blobs_per_block, entry.epoch);
    return path + ": consensus config, " + std::string(preset_name(config.preset)) + " preset, " +
           std::to_string(config.seconds_per_slot) + " s slots\n  " +
           (forks.empty() ? "no forks" : forks) + "; " + (blobs.empty() ? "no blobs" : blobs) +
           "\n";
}

}  // namespace vardel::hash
