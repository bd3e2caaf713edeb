/*
 * Turns the fork settings of a Geth or Besu config, or of a Nethermind chainspec, into one
 * Schedule, so that files of either form can be printed and compared alike. Both readers first
 * fill in when each fork activates, then collect blob steps from the file and from built-in
 * defaults. They pass those steps through normalized, which sets up the ascending, change-only
 * order that the comparison works on. Numbers have arbitrary precision, and a fork that is not set
 * stays nullopt instead of becoming zero.
 */
#include "hash/client_schedule.hpp"

#include <algorithm>

#include "core/execution/client_readings.hpp"
#include "core/network/network.hpp"

namespace vardel::hash {
namespace {

using execution::Reading;
using execution::ReadingRule;
using execution::WrittenValue;

// Indexed by the numeric value of Fork, so the order must follow the enum, and a fork added there
// needs its name at the same position.
constexpr std::string_view FORK_NAMES[FORK_COUNT] = {"london", "ttd",   "shanghai",  "cancun",
                                                     "prague", "osaka", "amsterdam", "eof"};

struct ForkKey {
    Fork fork;
    std::string_view key;
};

// Fork::eof has no row, so a schedule read from a config leaves it unset.
constexpr ForkKey CONFIG_KEYS[] = {
    {Fork::london, "londonBlock"},      {Fork::ttd, "terminalTotalDifficulty"},
    {Fork::shanghai, "shanghaiTime"},   {Fork::cancun, "cancunTime"},
    {Fork::prague, "pragueTime"},       {Fork::osaka, "osakaTime"},
    {Fork::amsterdam, "amsterdamTime"},
};

/// Nethermind's transition keys of each fork, all at one time when the fork is configured.
struct ChainspecFork {
    Fork fork;
    // The first key gives the fork its time and the others are checked against it, so a failure
    // names the first key beside the one that disagrees.
    std::vector<std::string_view> keys;
};

// The table is built on the first call and kept for the rest of the program, so the returned
// reference stays valid.
const std::vector<ChainspecFork>& chainspec_forks() {
    static const std::vector<ChainspecFork> forks = {
        {Fork::london, {"eip1559Transition"}},
        {Fork::ttd, {"terminalTotalDifficulty"}},
        {Fork::shanghai,
         {"eip4895TransitionTimestamp", "eip3651TransitionTimestamp", "eip3855TransitionTimestamp",
          "eip3860TransitionTimestamp"}},
        {Fork::cancun,
         {"eip4844TransitionTimestamp", "eip4788TransitionTimestamp", "eip1153TransitionTimestamp",
          "eip5656TransitionTimestamp", "eip6780TransitionTimestamp"}},
        {Fork::prague,
         {"eip2537TransitionTimestamp", "eip2935TransitionTimestamp", "eip6110TransitionTimestamp",
          "eip7002TransitionTimestamp", "eip7251TransitionTimestamp", "eip7702TransitionTimestamp",
          "eip7623TransitionTimestamp"}},
        {Fork::osaka,
         {"eip7594TransitionTimestamp", "eip7823TransitionTimestamp", "eip7825TransitionTimestamp",
          "eip7883TransitionTimestamp", "eip7918TransitionTimestamp", "eip7934TransitionTimestamp",
          "eip7939TransitionTimestamp", "eip7951TransitionTimestamp"}},
        {Fork::amsterdam,
         {"eip2780TransitionTimestamp", "eip7708TransitionTimestamp", "eip7778TransitionTimestamp",
          "eip7843TransitionTimestamp", "eip7928TransitionTimestamp", "eip7954TransitionTimestamp",
          "eip7976TransitionTimestamp", "eip7981TransitionTimestamp", "eip8024TransitionTimestamp",
          "eip8037TransitionTimestamp", "eip8038TransitionTimestamp", "eip8246TransitionTimestamp",
          "eip8282TransitionTimestamp"}},
        {Fork::eof, {"eip7692TransitionTimestamp"}},
    };
    return forks;
}

// EIP-4844's and EIP-7691's parameters: what clients use for a fork without an entry.
const BlobParameters& default_parameters(std::string_view fork) {
    // Values stand in the member order of BlobParameters: target, max, update fraction. They are
    // static because references to them are returned.
    static const BlobParameters cancun{3, 6, 3338477};
    static const BlobParameters prague{6, 9, 5007716};
    // Any name other than cancun yields Prague's values; the name itself is not checked.
    return fork == "cancun" ? cancun : prague;
}

/// A number of a `config`, in any of the forms Geth and Besu accept for it.
std::optional<mpz_class> config_number(JsonNode object, std::string_view key, const Place& where) {
    // An absent key gives nullopt, which callers take as a fork that is not scheduled; a key that
    // is present must hold a readable number.
    const auto node = find_field(object, key, where);
    if (!node) return std::nullopt;
    return read_integer(*node, Place(where, key));
}

/// A number of a chainspec, as Nethermind reads it.
mpz_class chainspec_number(JsonNode node, const Place& where) {
    // The refusal text comes from the reading itself, so the message states the rule that the
    // value broke.
    const Reading reading = read_by(ReadingRule::decimal_else_hex, WrittenValue::of(node));
    if (!reading.read)
        where.fail("must be " + reading.refusal + ", not " + WrittenValue::of(node).shown());
    return reading.number;
}

using NumberReader = mpz_class (*)(JsonNode, const Place&);

// Gives read_integer the signature of NumberReader, so that it can be passed to read_parameters as
// chainspec_number is.
mpz_class any_integer(JsonNode node, const Place& where) {
    return read_integer(node, where);
}

// Reads one blob entry with the number rule of the client family, passed in as `read`. All three
// members are required: a missing one fails at the entry's place, a malformed one at its own.
BlobParameters read_parameters(JsonNode entry, const Place& where, NumberReader read) {
    need_object(entry, where);
    const auto member = [&](std::string_view key) {
        const auto node = find_field(entry, key, where);
        if (!node) where.fail("has no " + std::string(key));
        return read(*node, Place(where, key));
    };
    // Braced initialisers are evaluated left to right, so an entry that lacks several members is
    // reported for target first, then max.
    return {member("target"), member("max"), member("baseFeeUpdateFraction")};
}

/// Steps in time order, a later step of the same time replacing an earlier one, and steps that
/// change nothing left out.
std::vector<BlobStep> normalized(std::vector<BlobStep> steps) {
    // The sort must be stable: the loop below lets the later of two steps at one time win, and
    // later means the order in which the caller added them.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const BlobStep& a, const BlobStep& b) { return a.from < b.from; });
    std::vector<BlobStep> kept;
    for (BlobStep& step : steps) {
        // The replaced step goes before the parameters are compared, so the new one is measured
        // against the step before it. With A from 10, B from 20 and then A from 20, B is dropped,
        // the second A changes nothing, and just A from 10 is left.
        if (!kept.empty() && kept.back().from == step.from) kept.pop_back();
        if (!kept.empty() && kept.back().parameters == step.parameters) continue;
        kept.push_back(std::move(step));
    }
    return kept;
}

// The order target/max/fraction is spelled out in the messages that use this text, so both must
// change together.
std::string parameters_text(const BlobParameters& p) {
    return p.target.get_str() + "/" + p.max.get_str() + "/" + p.fraction.get_str();
}

/// The parameters in force at `moment`, if any.
const BlobParameters* in_force(const std::vector<BlobStep>& steps, const mpz_class& moment) {
    // Relies on ascending steps: the last one not later than `moment` wins. The result is null
    // when `moment` lies before the first step, and it points into `steps`, so it must not outlive
    // that vector.
    const BlobParameters* found = nullptr;
    for (const BlobStep& step : steps)
        if (step.from <= moment) found = &step.parameters;
    return found;
}

// Compares the osaka entry with what is in force and adds no step for it. It needs the fork times
// already in `schedule`, but not the blob steps. Without an Osaka time or an osaka entry there is
// nothing to compare.
void check_osaka_entry(const Schedule& schedule, JsonNode blob_schedule, const Place& where) {
    const auto& osaka_time = schedule.of(Fork::osaka);
    const auto entry = find_field(blob_schedule, "osaka", where);
    if (!osaka_time || !entry) return;
    const Place at(where, "osaka");
    const BlobParameters osaka = read_parameters(*entry, at, any_integer);
    // In force before Osaka: the last of Cancun's and Prague's parameters by then (a BPO fork at
    // Osaka's own time comes after it).
    std::optional<BlobParameters> kept;
    // Prague comes second so that it overrides Cancun when both are active by Osaka.
    for (const auto& [name, fork] :
         {std::pair{std::string_view("cancun"), Fork::cancun}, {"prague", Fork::prague}}) {
        const auto& time = schedule.of(fork);
        // A fork at exactly Osaka's time still counts. With Cancun at 100, and Prague and Osaka
        // both at 200, the osaka entry must equal Prague's entry, or 6/9/5007716 if Prague has
        // none.
        if (!time || *time > *osaka_time) continue;
        const auto fork_entry = find_field(blob_schedule, name, where);
        kept = fork_entry ? read_parameters(*fork_entry, Place(where, name), any_integer)
                          : default_parameters(name);
    }
    // If neither Cancun nor Prague is active by Osaka, `kept` is empty and there is nothing the
    // entry could contradict.
    if (kept && !(*kept == osaka))
        at.fail("is " + parameters_text(osaka) + ", not the " + parameters_text(*kept) +
                " in force before Osaka (target/max/fraction): today's clients keep those, and "
                "Geth up to v1.17.4 would use this entry");
}

/// The `config` key of a fork scheduled by time: its execution name and "Time" (shanghaiTime).
std::string time_key(const network::TimedFork& fork) {
    return std::string(fork.execution) + "Time";
}

/// Geth refuses to start when a fork's time is earlier than that of a fork before it in its
/// order, the network's order of the forks scheduled by time.
void check_fork_order(JsonNode config, const Place& where) {
    // Forks without a time are left out, so the order is judged among those that are set. Each
    // item carries the full place of its key for the message.
    std::vector<network::ForkTime> times;
    for (const network::TimedFork& fork : network::TIMED_FORKS) {
        const std::string key = time_key(fork);
        if (const auto time = config_number(config, key, where))
            times.push_back({Place(where, key).text(), fork.execution, *time});
    }
    network::refuse_out_of_order(times);
}

}  // namespace

std::string_view fork_name(Fork fork) noexcept {
    return FORK_NAMES[static_cast<std::size_t>(fork)];
}

// The fork activations are read first because the Osaka check looks them up. The sequence also
// decides which mistake is reported when a file has several: activation values, blob entries, the
// osaka entry, then the fork order.
Schedule read_config_schedule(JsonNode config, const Place& where) {
    Schedule schedule;
    for (const ForkKey& key : CONFIG_KEYS)
        schedule.at[static_cast<std::size_t>(key.fork)] = config_number(config, key.key, where);

    // A blobSchedule that is present must be an object even if no fork uses it, but an entry in it
    // is read just when its fork has a time.
    const Place blobs_place(where, "blobSchedule");
    const auto blobs_node = find_field(config, "blobSchedule", where);
    const auto blob_schedule =
        blobs_node ? std::optional(need_object(*blobs_node, blobs_place)) : std::nullopt;
    std::vector<BlobStep> steps;
    // Each blob-carrying fork's entry applies from the time of its key; none is read at Osaka,
    // where today's clients keep the values in force.
    for (const network::TimedFork& fork : network::TIMED_FORKS) {
        // Fulu is recognised by address, not by name, so timed_fork must return a reference into
        // the same TIMED_FORKS table that this loop walks.
        if (!fork.blob_entry || &fork == &network::timed_fork("fulu")) continue;
        const std::string key = time_key(fork);
        const auto time = config_number(config, key, where);
        if (!time) continue;
        const auto entry =
            blob_schedule ? find_field(*blob_schedule, fork.execution, blobs_place) : std::nullopt;
        if (entry) {
            steps.push_back(
                {*time, read_parameters(*entry, Place(blobs_place, fork.execution), any_integer)});
        } else if (fork.bpo == 0) {
            // A regular fork without an entry falls back on built-in values. A BPO fork has none
            // to fall back on, so it is refused below.
            steps.push_back({*time, default_parameters(fork.execution)});
        } else {
            Place(where, key)
                .fail("is set, but blobSchedule has no " + std::string(fork.execution) +
                      " entry: clients refuse a BPO fork without its parameters");
        }
    }
    if (blob_schedule) check_osaka_entry(schedule, *blob_schedule, blobs_place);
    check_fork_order(config, where);
    schedule.blobs = normalized(std::move(steps));
    return schedule;
}

// Fills in the forks one key group at a time, then reads blobSchedule as an array or as the older
// object. Without a Cancun time the function returns before looking inside blobSchedule, and the
// schedule has no blob steps.
Schedule read_chainspec_schedule(JsonNode params, const Place& where) {
    Schedule schedule;
    for (const ChainspecFork& fork : chainspec_forks()) {
        std::optional<mpz_class> first;
        for (std::size_t i = 0; i < fork.keys.size(); ++i) {
            const std::string_view key = fork.keys[i];
            const auto node = find_field(params, key, where);
            std::optional<mpz_class> time;
            if (node) time = chainspec_number(*node, Place(where, key));
            if (i == 0) {
                first = time;
                continue;
            }
            // Two unset keys compare equal, so a fork with none of its keys passes as not
            // scheduled. A partly set one fails: eip4844TransitionTimestamp at 100 without
            // eip4788TransitionTimestamp is shown as "at 100" against "not set".
            if (time == first) continue;
            const auto shown = [](const std::optional<mpz_class>& t) {
                return t ? "at " + t->get_str() : std::string("not set");
            };
            where.fail("the " + std::string(fork_name(fork.fork)) +
                       " keys are not at one time: " + std::string(fork.keys[0]) + " " +
                       shown(first) + ", " + std::string(key) + " " + shown(time));
        }
        schedule.at[static_cast<std::size_t>(fork.fork)] = first;
    }

    const auto& cancun = schedule.of(Fork::cancun);
    const auto blobs_node = find_field(params, "blobSchedule", where);
    if (!cancun) return schedule;
    const Place blobs_place(where, "blobSchedule");
    std::vector<BlobStep> steps;
    if (blobs_node && blobs_node->kind() == json::Kind::array) {
        // Nethermind keeps the entries in a set ordered by timestamp: of two entries with one
        // timestamp, the first in the file counts.
        std::vector<BlobStep> entries;
        // Each entry needs a timestamp and all three parameters, even one that is dropped further
        // down as a duplicate or as out of date by Cancun.
        for (std::size_t i = 0; i < blobs_node->element_count(); ++i) {
            const std::string index = std::to_string(i);
            const Place at(blobs_place, index);
            const JsonNode entry = need_object(blobs_node->element(i), at);
            const auto time = find_field(entry, "timestamp", at);
            if (!time) at.fail("has no timestamp");
            entries.push_back({chainspec_number(*time, Place(at, "timestamp")),
                               read_parameters(entry, at, chainspec_number)});
        }
        // The stable sort keeps file order within one timestamp, and unique keeps the first of
        // each run. This must happen before normalized runs, which would keep the last one
        // instead.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const BlobStep& a, const BlobStep& b) { return a.from < b.from; });
        entries.erase(
            std::unique(entries.begin(), entries.end(),
                        [](const BlobStep& a, const BlobStep& b) { return a.from == b.from; }),
            entries.end());
        // Entries up to Cancun collapse into one step that starts at Cancun. With Cancun at 100
        // and entries at 50, 80 and 120, the parameters of 80 apply from 100, those of 120 follow,
        // and the entry at 50 has no effect.
        const BlobParameters* at_cancun = in_force(entries, *cancun);
        // If the earliest entry comes after Cancun, the default values fill the gap until it
        // starts.
        steps.push_back({*cancun, at_cancun ? *at_cancun : default_parameters("cancun")});
        for (BlobStep& entry : entries)
            if (entry.from > *cancun) steps.push_back(std::move(entry));
    } else {
        // The older object by fork name, each entry from its fork's time.
        const auto blob_schedule =
            blobs_node ? std::optional(need_object(*blobs_node, blobs_place)) : std::nullopt;
        // When two of these forks share a time, the later one in this list wins, because
        // normalized keeps the last step added for a time.
        for (const auto& [name, fork] : {std::pair{std::string_view("cancun"), Fork::cancun},
                                         {"prague", Fork::prague},
                                         {"osaka", Fork::osaka}}) {
            const auto& time = schedule.of(fork);
            if (!time) continue;
            const auto entry =
                blob_schedule ? find_field(*blob_schedule, name, blobs_place) : std::nullopt;
            // Osaka without an entry adds no step, so the parameters before it stay in force;
            // Cancun and Prague get their defaults.
            if (entry)
                steps.push_back(
                    {*time, read_parameters(*entry, Place(blobs_place, name), chainspec_number)});
            else if (fork != Fork::osaka)
                steps.push_back({*time, default_parameters(name)});
        }
    }
    schedule.blobs = normalized(std::move(steps));
    return schedule;
}

// Walks the forks by enum value, so they are printed in that order and not by time. Unset forks
// are left out.
std::string schedule_text(const Schedule& schedule) {
    std::string forks;
    for (std::size_t i = 0; i < FORK_COUNT; ++i) {
        const auto fork = static_cast<Fork>(i);
        if (!schedule.of(fork)) continue;
        if (!forks.empty()) forks += ", ";
        forks += std::string(fork_name(fork)) + (fork == Fork::london ? " block " : " ") +
                 schedule.of(fork)->get_str();
    }
    std::string blobs;
    for (const BlobStep& step : schedule.blobs) {
        if (!blobs.empty()) blobs += ", ";
        blobs += parameters_text(step.parameters) + " from " + step.from.get_str();
    }
    return (forks.empty() ? "no forks" : forks) + "; " +
           (blobs.empty() ? "no blobs" : "blobs " + blobs);
}

std::optional<std::string> schedule_difference(const Schedule& first, std::string_view first_name,
                                               const Schedule& other, std::string_view other_name) {
    for (std::size_t i = 0; i < FORK_COUNT; ++i) {
        const auto fork = static_cast<Fork>(i);
        // Two unset forks are equal, while an unset fork differs from one set to 0.
        if (first.of(fork) == other.of(fork)) continue;
        const auto shown = [fork](const std::optional<mpz_class>& at) {
            // The terminal total difficulty is an amount to reach and not a moment, so it is
            // worded without "at" and "active".
            if (!at) return std::string(fork == Fork::ttd ? "not set" : "not active");
            if (fork == Fork::ttd) return at->get_str();
            return std::string(fork == Fork::london ? "at block " : "at ") + at->get_str();
        };
        return std::string(fork_name(fork)) + " " + shown(first.of(fork)) + " in " +
               std::string(first_name) + ", " + shown(other.of(fork)) + " in " +
               std::string(other_name);
    }
    // Parameters change just where one side has a step, so comparing at these times covers the
    // whole range. If the same parameters start at 100 in one file and at 150 in the other, time
    // 100 reports them against "none".
    std::vector<mpz_class> times;
    for (const auto* steps : {&first.blobs, &other.blobs})
        for (const BlobStep& step : *steps)
            times.push_back(step.from);
    // Sorting makes the earliest difference the one reported. A time that both sides have is
    // looked at twice, which does no harm.
    std::sort(times.begin(), times.end());
    for (const mpz_class& time : times) {
        const BlobParameters* a = in_force(first.blobs, time);
        const BlobParameters* b = in_force(other.blobs, time);
        if (a == nullptr && b == nullptr) continue;
        if (a != nullptr && b != nullptr && *a == *b) continue;
        const auto shown = [](const BlobParameters* p) {
            return p != nullptr ? parameters_text(*p) : std::string("none");
        };
        return "blob parameters from " + time.get_str() + " (target/max/fraction) " + shown(a) +
               " in " + std::string(first_name) + ", " + shown(b) + " in " +
               std::string(other_name);
    }
    return std::nullopt;
}

}  // namespace vardel::hash
