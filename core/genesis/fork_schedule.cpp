#include "core/genesis/fork_schedule.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/failure.hpp"
#include "core/genesis/config_copy.hpp"
#include "core/text/nethermind_number.hpp"

namespace vardel {
namespace {

using network::BlobValue;
using network::timed_fork;
using network::TimedFork;

constexpr const TimedFork& DENEB = timed_fork("deneb");
constexpr const TimedFork& ELECTRA = timed_fork("electra");
constexpr const TimedFork& FULU = timed_fork("fulu");

/// Each fork's time keys in a format, in the order of the forks: none for a BPO fork, whose
/// keys are ForkForms::bpo_keys.
constexpr std::span<const std::string_view> ForkForms::*TIME_KEYS[] = {&ForkForms::capella_keys,
                                                                       &ForkForms::deneb_keys,
                                                                       &ForkForms::electra_keys,
                                                                       &ForkForms::fulu_keys,
                                                                       nullptr,
                                                                       nullptr,
                                                                       nullptr,
                                                                       nullptr,
                                                                       nullptr,
                                                                       &ForkForms::gloas_keys};
static_assert(std::size(TIME_KEYS) == network::TIMED_FORKS.size());

/// The JSON names of a blob entry's values, in the order of network::BLOB_VALUES.
constexpr std::string_view BLOB_FIELDS[] = {"target", "max", "baseFeeUpdateFraction"};
static_assert(std::size(BLOB_FIELDS) == network::BLOB_VALUES.size());

std::string_view blob_field(BlobValue value) {
    return BLOB_FIELDS[static_cast<std::size_t>(value)];
}

/// A configured value as the format writes it.
json::Value setting(const config::Document& config, const ForkForms& forms, std::string_view key,
                    const config::Node& value) {
    const std::string where = config.locate(key, value);
    return forms.configured(value, where, config.alias_budget());
}

/// The document being changed, named as diagnostics name it.
struct Target {
    json::Value& document;
    const GenesisOrigin& origin;
    std::string_view container;  ///< the fork container's key
};

json::Object& fork_container(const Target& target, std::string_view needed_by) {
    return json::object_member(target.document, target.origin.document_name(), target.container,
                               needed_by);
}

json::Object blob_entry(const network::Network& network, const ForkForms& forms,
                        const TimedFork& fork) {
    json::Object entry;
    for (const BlobValue value : network::BLOB_VALUES) {
        entry.set(blob_field(value),
                  setting(network.config(), forms, network::blob_key(value, fork.execution),
                          network.blob_value(fork, value)));
    }
    return entry;
}

std::span<const std::string_view> time_keys_of(const ForkForms& forms, const TimedFork& fork) {
    const auto index = static_cast<std::size_t>(&fork - network::TIMED_FORKS.data());
    if (TIME_KEYS[index] != nullptr) return forms.*TIME_KEYS[index];
    if (forms.bpo_keys.empty()) return {};
    return forms.bpo_keys.subspan(static_cast<std::size_t>(fork.bpo - 1), 1);
}

/// A number as the clients read one from a genesis file: an integer, or text as Nethermind reads
/// it (which Geth and Besu read alike where they read it at all). Nothing for any other value.
std::optional<mpz_class> client_number(const json::Value* value) {
    if (value == nullptr) return std::nullopt;
    if (value->kind() == json::Kind::integer) return value->as_integer();
    if (value->kind() != json::Kind::string) return std::nullopt;
    return nethermind_number(value->as_string());
}

/// A time as the fork blocks write it: a client's number, or a minus sign before one, as the
/// chainspec writes a time before 1970.
std::optional<mpz_class> written_time(const json::Value* value) {
    if (value == nullptr || value->kind() != json::Kind::string ||
        !value->as_string().starts_with('-'))
        return client_number(value);
    std::optional<mpz_class> number = nethermind_number(value->as_string().substr(1));
    if (number) *number = -*number;
    return number;
}

/// The timestamp of an entry of an array blob schedule. `where` names the array.
mpz_class entry_time(const json::Value& entry, const std::string& where, std::size_t index) {
    const json::Value* time =
        entry.is_object() ? entry.as_object().find(json::Key::borrowed("timestamp")) : nullptr;
    std::optional<mpz_class> number = written_time(time);
    if (!number) {
        throw Failure(where + "[" + std::to_string(index) +
                      "] has no timestamp that a client reads as a number");
    }
    return *number;
}

/// Nethermind's blob schedule: entries in time order, one per time. `previous` is the time the
/// fork held before this run, whose entry goes: the fork has moved away from it.
void schedule_entry(json::Array& schedule, const std::string& where,
                    const std::optional<mpz_class>& previous, const mpz_class& time,
                    json::Value entry) {
    if (previous) {
        for (std::size_t i = schedule.size(); i-- > 0;)
            if (entry_time(schedule[i], where, i) == *previous)
                schedule.erase(schedule.begin() + static_cast<std::ptrdiff_t>(i));
    }
    std::size_t i = 0;
    for (; i < schedule.size(); ++i) {
        const int order = cmp(entry_time(schedule[i], where, i), time);
        if (order == 0) {
            schedule[i] = std::move(entry);
            return;
        }
        if (order > 0) break;
    }
    schedule.insert(schedule.begin() + static_cast<std::ptrdiff_t>(i), std::move(entry));
}

/// The blob values in force before Fulu, with a name for each in diagnostics.
struct BlobValues {
    json::Object values;
    std::string fork;   ///< the configured fork whose keys hold them, or empty
    std::string entry;  ///< else the entry in the document that holds them, ending in "."
};

/// The values in force before Fulu on a custom network: those of the last blob-carrying fork
/// that this run configured, or nothing when neither ran.
std::optional<BlobValues> configured_before_fulu(const network::Network& network,
                                                 const ForkForms& forms) {
    for (const TimedFork* fork : {&ELECTRA, &DENEB}) {
        if (network.is_set(*fork))
            return BlobValues{blob_entry(network, forms, *fork), std::string(fork->execution), ""};
    }
    return std::nullopt;
}

/// The values in force before Fulu in a named network's blob schedule as this run left it: the
/// prague (else cancun) entry of an object, the last entry of an array not after `fulu_time`.
std::optional<BlobValues> scheduled_before_fulu(const json::Value& schedule,
                                                const std::string& where,
                                                const mpz_class& fulu_time) {
    if (schedule.is_object()) {
        for (std::string_view fork : {ELECTRA.execution, DENEB.execution}) {
            const json::Value* entry = schedule.as_object().find(json::Key::borrowed(fork));
            if (entry != nullptr && entry->is_object())
                return BlobValues{entry->as_object(), "", where + "." + std::string(fork) + "."};
        }
        return std::nullopt;
    }
    const json::Array& entries = schedule.as_array();
    std::optional<std::size_t> in_force;
    std::optional<mpz_class> in_force_time;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const mpz_class time = entry_time(entries[i], where, i);
        if (time <= fulu_time && (!in_force_time || time >= *in_force_time)) {
            in_force = i;
            in_force_time = time;
        }
    }
    if (!in_force) return std::nullopt;
    return BlobValues{entries[*in_force].as_object(), "",
                      where + "[" + std::to_string(*in_force) + "]."};
}

bool same_blob_value(const ForkForms& forms, const json::Value& a, const json::Value& b) {
    if (!forms.numeric_blob_values) return a == b;
    const std::optional<mpz_class> x = client_number(&a);
    const std::optional<mpz_class> y = client_number(&b);
    return x && y ? *x == *y : a == b;
}

/// Today's clients keep the blob values in force at Osaka and read none of its own; a devnet
/// whose osaka values differ would split between clients that read them and clients that don't.
void refuse_changed_osaka_values(const config::Document& config, const ForkForms& forms,
                                 const json::Object& osaka, const BlobValues& before) {
    for (const BlobValue value : network::BLOB_VALUES) {
        const json::Value* earlier = before.values.find(json::Key::borrowed(blob_field(value)));
        const json::Value* own = osaka.find(json::Key::borrowed(blob_field(value)));
        if (earlier == nullptr || own == nullptr || same_blob_value(forms, *own, *earlier))
            continue;
        const std::string key = network::blob_key(value, FULU.execution);
        const std::string in_force = before.fork.empty()
                                         ? before.entry + std::string(blob_field(value))
                                         : network::blob_key(value, before.fork);
        throw Failure(config.locate(key, config.need(key)) + " differs from " + in_force +
                      ", the value in force before Fulu, which clients keep at Osaka; to change "
                      "the blob schedule after Fulu, set bpo1_fork_epoch and its blob keys");
    }
}

void apply_terminal_total_difficulty(json::Object& forks, const ForkForms& forms,
                                     const config::Document& config) {
    constexpr std::string_view KEY = "terminal_total_difficulty";
    const config::Node& value = config.need(KEY);
    if (!config::is_zero(value)) {
        forks.set("terminalTotalDifficulty", setting(config, forms, KEY, value));
        return;
    }
    forks.set("terminalTotalDifficulty", forms.quantity(0));
    if (forms.merged_at_genesis != nullptr) forms.merged_at_genesis(forks);
}

/// The blob schedule of the fork container, an object or an array.
json::Value& blob_schedule(json::Object& forks, const std::string& where,
                           std::string_view needed_by) {
    json::Value* schedule = forks.find(json::Key::borrowed("blobSchedule"));
    if (schedule == nullptr || !(schedule->is_object() || schedule->is_array())) {
        throw Failure(where + " has no blobSchedule object or array (needed by " +
                      std::string(needed_by) + ")");
    }
    return *schedule;
}

void apply_fork_block(const Target& target, const ForkForms& forms, const network::Network& network,
                      const TimedFork& fork) {
    network.refuse_missing_predecessor(fork);
    mpz_class time_number = 0;
    json::Value time = mpz_class(0);
    if (!network.at_zero(fork)) {
        time_number = network.time(fork);
        time = forms.quantity(time_number);
    }
    json::Object& forks = fork_container(target, fork.epoch_key);
    const std::span<const std::string_view> time_keys = time_keys_of(forms, fork);
    const std::optional<mpz_class> previous_time =
        time_keys.empty() ? std::nullopt
                          : client_number(forks.find(json::Key::borrowed(time_keys.front())));
    for (std::string_view key : time_keys)
        forks.set(std::string(key), time);
    if (!fork.blob_entry) return;

    // The entry is read first: a missing blob key is reported before a missing blobSchedule.
    json::Object entry = blob_entry(network, forms, fork);
    network.refuse_blob_maximum(fork);
    // Only the deneb block starts a schedule; later forks add to the one the document has.
    if (&fork == &DENEB) {
        forks.set("blobSchedule",
                  forms.blob_schedule_array ? json::Value(json::Array()) : json::Object());
    }
    const std::string container = target.origin.member_name(target.container);
    const std::string where = container + ".blobSchedule";
    json::Value& schedule = blob_schedule(forks, container, fork.epoch_key);
    if (&fork == &FULU) {
        const std::optional<BlobValues> before =
            target.origin.is_named_network() ? scheduled_before_fulu(schedule, where, time_number)
                                             : configured_before_fulu(network, forms);
        if (before) refuse_changed_osaka_values(network.config(), forms, entry, *before);
        // Osaka changes no blob parameter, so Nethermind's schedule gets no entry for it.
        if (schedule.is_array()) return;
    }
    if (schedule.is_object()) {
        schedule.as_object().set(std::string(fork.execution), std::move(entry));
        return;
    }
    json::Object timed;
    timed.set("timestamp", forms.quantity(time_number));
    for (json::Member& field : entry)
        timed.set(std::move(field.key), std::move(field.value));
    schedule_entry(schedule.as_array(), where, previous_time, time_number, std::move(timed));
}

/// The fork times as the clients will read them: this run's, and on a named network the
/// published file's own for the forks that the configuration leaves to it.
std::vector<network::ForkTime> fork_times(const Target& target, const ForkForms& forms,
                                          const network::Network& network) {
    std::vector<network::ForkTime> times;
    const json::Object* forks = nullptr;
    if (network.is_named() && target.document.is_object()) {
        const json::Value* container =
            target.document.as_object().find(json::Key::borrowed(target.container));
        if (container != nullptr && container->is_object()) forks = &container->as_object();
    }
    for (const TimedFork& fork : network::TIMED_FORKS) {
        if (network.is_scheduled(fork)) {
            times.push_back(network.fork_time(fork));
            continue;
        }
        const std::span<const std::string_view> keys = time_keys_of(forms, fork);
        if (forks == nullptr || keys.empty()) continue;
        const std::optional<mpz_class> published =
            written_time(forks->find(json::Key::borrowed(keys.front())));
        if (!published) continue;
        times.push_back(
            {target.origin.member_name(target.container) + "." + std::string(keys.front()),
             fork.execution, *published});
    }
    return times;
}

}  // namespace

void apply_fork_schedule(json::Value& document, const GenesisOrigin& origin,
                         std::string_view fork_container_name, const ForkForms& forms,
                         const network::Network& network) {
    const Target target{document, origin, fork_container_name};
    const config::Document& config = network.config();
    if (!network.is_named() && config.is_set("terminal_total_difficulty"))
        apply_terminal_total_difficulty(fork_container(target, "terminal_total_difficulty"), forms,
                                        config);
    for (const TimedFork& fork : network::TIMED_FORKS)
        if (network.is_scheduled(fork)) apply_fork_block(target, forms, network, fork);
    network::refuse_out_of_order(fork_times(target, forms, network));
    network.refuse_shared_bpo_epochs();
}

void check_fork_schedule(const network::Network& network) {
    // No time keys: the times are the network's, and nothing is written anywhere.
    constexpr ForkForms GETH_VALUE_FORMS{
        .capella_keys = {},
        .deneb_keys = {},
        .electra_keys = {},
        .fulu_keys = {},
        .bpo_keys = {},
        .gloas_keys = {},
        .quantity = [](const mpz_class& value) { return json::Value(value); },
        .configured = verbatim_copy,
    };
    json::Object document;
    document.set("config", json::Object());
    json::Value root(std::move(document));
    apply_fork_schedule(root, GenesisOrigin::format_template(), "config", GETH_VALUE_FORMS,
                        network);
}

}  // namespace vardel
