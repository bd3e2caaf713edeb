/*
 * Turns a configuration's keys into chain timing and fork times, and refuses fork settings that
 * break the schedule's rules. Values are looked up and converted again at each call and nothing is
 * cached, so a missing or malformed key surfaces as a Failure from the step that asks. A fork's
 * time runs from its epoch through the slot arithmetic, except that a zero epoch goes straight to
 * time 0. The refusals are separate checks that return quietly or throw; the order check takes a
 * list such as scheduled_times builds.
 */
#include "core/network/network.hpp"

#include <optional>

#include "core/failure.hpp"

namespace vardel::network {
namespace {

/// The integer conversion of `value`, or nothing where it has none.
std::optional<mpz_class> converted(const config::Node& value) {
    try {
        // The place can stay empty because the Failure that would show it is dropped just below.
        return config::integer_conversion(value, "");
    } catch (const Failure&) {
        return std::nullopt;
    }
}

}  // namespace

const NamedNetwork* named_network(const mpz_class& chain_id) noexcept {
    for (const NamedNetwork& network : NAMED_NETWORKS)
        if (chain_id == network.chain_id) return &network;
    return nullptr;
}

std::uint64_t slots_per_epoch(const config::Node& preset_base) noexcept {
    // The match is exact and needs a string node: "Mainnet" or a number counts as another preset
    // and gives 8 slots.
    const bool mainnet = preset_base.kind == config::Kind::string && preset_base.text == "mainnet";
    return mainnet ? MAINNET_SLOTS_PER_EPOCH : OTHER_SLOTS_PER_EPOCH;
}

std::string blob_key(BlobValue value, std::string_view execution) {
    // The enumerator's value indexes BLOB_KEY_STEMS, so the enum and the stems must keep the same
    // order.
    std::string key(BLOB_KEY_STEMS[static_cast<std::size_t>(value)]);
    key += '_';
    key += execution;
    return key;
}

void refuse_out_of_order(std::span<const ForkTime> in_order) {
    const ForkTime* latest = nullptr;
    for (const ForkTime& fork : in_order) {
        // Comparing with the previous entry alone is enough, since any earlier drop has already
        // thrown and `latest` is the greatest time so far. Times 0, 100, 100 pass; 0, 100, 50
        // throw at 50.
        if (latest != nullptr && fork.time < latest->time) {
            throw Failure(fork.where + ": " + std::string(fork.execution) + " at " +
                          config::number_form(fork.time) + " would come before " +
                          std::string(latest->execution) + " at " +
                          config::number_form(latest->time) + " (" + latest->where +
                          "): the execution clients require fork times in the order shanghai, "
                          "cancun, prague, osaka, bpo1 to bpo5, amsterdam, equal times allowed");
        }
        latest = &fork;
    }
}

mpz_class chain_id(const config::Document& config) {
    const config::Node& chain = config.need("chain_id");
    return config::integer_conversion(chain, config.locate("chain_id", chain));
}

mpz_class Network::integer_of(std::string_view key) const {
    const config::Node& value = config_.need(key);
    return config::integer_conversion(value, config_.locate(key, value));
}

mpz_class Network::genesis_timestamp() const {
    return integer_of("genesis_timestamp");
}

mpz_class Network::genesis_delay() const {
    return integer_of("genesis_delay");
}

mpz_class Network::slot_duration() const {
    return integer_of("slot_duration_in_seconds");
}

std::uint64_t Network::slots_per_epoch() const {
    return network::slots_per_epoch(config_.need("preset_base"));
}

mpz_class Network::genesis_time() const {
    // Read in a statement of its own because the operands of + have no fixed order: when both keys
    // are bad, the timestamp is the one reported.
    const mpz_class timestamp = genesis_timestamp();
    return timestamp + genesis_delay();
}

mpz_class Network::fork_timestamp(std::string_view epoch_key, const config::Node& epoch) const {
    // The named values fix the order in which keys are read, and so which bad key is reported
    // first. Epoch 2 with 32 slots of 12 seconds starts 2 * 32 * 12 = 768 seconds after
    // genesis_time().
    const mpz_class start = genesis_time();
    const mpz_class epoch_number =
        config::integer_conversion(epoch, config_.locate(epoch_key, epoch));
    const mpz_class slots(static_cast<unsigned long>(slots_per_epoch()));
    return start + epoch_number * slots * slot_duration();
}

bool Network::is_set(const TimedFork& fork) const {
    return config_.is_set(fork.epoch_key);
}

bool Network::is_scheduled(const TimedFork& fork) const {
    // On a named network Capella and Deneb are left out even when their keys are set, although
    // is_set still answers true for them.
    return !(is_named() && fork.custom_only) && is_set(fork);
}

const config::Node& Network::epoch(const TimedFork& fork) const {
    return config_.need(fork.epoch_key);
}

std::string Network::where(const TimedFork& fork) const {
    return config_.locate(fork.epoch_key, epoch(fork));
}

mpz_class Network::epoch_number(const TimedFork& fork) const {
    return config::integer_conversion(epoch(fork), where(fork));
}

bool Network::at_zero(const TimedFork& fork) const {
    return config::is_zero(epoch(fork));
}

mpz_class Network::time(const TimedFork& fork) const {
    // Returns before any timing key is read, so a fork at zero does not need them.
    if (at_zero(fork)) return 0;
    return fork_timestamp(fork.epoch_key, epoch(fork));
}

bool Network::active_at_genesis(const TimedFork& fork) const {
    // The order of the tests matters: an unset fork must stop at is_scheduled, since reading its
    // epoch would throw. The bound is the timestamp without the delay, so with a delay of 60 a
    // quoted "0" epoch lies 60 seconds too late and is not active.
    return is_scheduled(fork) && (at_zero(fork) || time(fork) <= genesis_timestamp());
}

ForkTime Network::fork_time(const TimedFork& fork) const {
    return {where(fork), fork.execution, time(fork)};
}

std::vector<ForkTime> Network::scheduled_times() const {
    std::vector<ForkTime> times;
    for (const TimedFork& fork : TIMED_FORKS)
        if (is_scheduled(fork)) times.push_back(fork_time(fork));
    return times;
}

const config::Node& Network::blob_value(const TimedFork& fork, BlobValue value) const {
    return config_.need(blob_key(value, fork.execution));
}

void Network::refuse_missing_predecessor(const TimedFork& fork) const {
    constexpr const TimedFork& FULU = timed_fork("fulu");
    // Gloas is recognised by address, so `fork` must be the table's own entry; a copy of it would
    // return here unchecked.
    if (fork.bpo == 0 && &fork != &timed_fork("gloas")) return;
    // Only Fulu and the direct predecessor are tested: bpo3 needs Fulu and bpo2, and a missing
    // bpo1 shows up when bpo2 is checked. The check therefore has to run for each fork that is
    // set. For bpo1 and Gloas both entries are Fulu.
    const TimedFork& predecessor = fork.bpo > 1 ? bpo_fork(fork.bpo - 1) : FULU;
    const char* rule = fork.bpo != 0 ? "BPO forks follow Fulu in order" : "Gloas follows Fulu";
    for (const TimedFork* needed : {&FULU, &predecessor}) {
        if (!is_set(*needed)) {
            throw Failure(where(fork) + " is set but " + std::string(needed->epoch_key) +
                          " is not: " + rule);
        }
    }
}

void Network::refuse_blob_maximum(const TimedFork& fork) const {
    if (fork.bpo == 0) return;
    const std::string key = blob_key(BlobValue::max, fork.execution);
    // The key itself is required: a BPO fork without its maximum fails here, before any limit is
    // compared.
    const config::Node& value = config_.need(key);
    const std::optional<mpz_class> maximum = converted(value);
    // The limit is inclusive: 4096 passes and 4097 throws.
    if (!maximum || *maximum <= MAX_BLOB_COMMITMENTS_PER_BLOCK) return;
    const std::string limit = std::to_string(MAX_BLOB_COMMITMENTS_PER_BLOCK);
    throw Failure(config_.locate(key, value) + ": " + config::number_form(*maximum) +
                  " is above MAX_BLOB_COMMITMENTS_PER_BLOCK, " + limit +
                  " in both presets: a block holds at most that many blob commitments, so the "
                  "consensus clients refuse a larger blob schedule maximum (Lodestar: \"exceeds "
                  "limit " +
                  limit + "\")");
}

void Network::refuse_shared_bpo_epochs() const {
    std::vector<std::pair<const TimedFork*, mpz_class>> epochs;
    for (int bpo = 1; bpo <= BPO_FORKS; ++bpo) {
        const TimedFork& fork = bpo_fork(bpo);
        // Must come before epoch_number, which throws for a fork whose epoch is unset.
        if (!is_scheduled(fork)) continue;
        const mpz_class number = epoch_number(fork);
        // Looks at all earlier forks, not just the last, because epochs need not be in order here:
        // 10, 20, 10 is caught at the third. Converted numbers are compared, so 0 and a quoted "0"
        // clash although their times may differ.
        for (const auto& [earlier, earlier_number] : epochs) {
            if (earlier_number != number) continue;
            throw Failure(where(fork) + ": epoch " + config::number_form(number) +
                          " is also that of " + where(*earlier) +
                          "; each BPO fork is an entry of the blob schedule, and consensus-specs' "
                          "Fulu says \"There MUST NOT exist multiple blob schedule "
                          "entries with the same epoch value\"");
        }
        // The stored pointer stays valid because bpo_fork returns a reference into the constant
        // table.
        epochs.emplace_back(&fork, number);
    }
}

}  // namespace vardel::network
