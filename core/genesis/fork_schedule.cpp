#include "core/genesis/fork_schedule.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "core/failure.hpp"
#include "core/genesis/fork_names.hpp"
#include "core/text/nethermind_number.hpp"

namespace vardel {
namespace {

/// One fork block: its configuration key, the keys it writes and its blob entry, if any.
struct ForkBlock {
    std::string_view epoch_key;
    std::span<const std::string_view> ForkForms::*time_keys;  ///< nullptr for a BPO fork
    std::string_view blob_fork;  ///< cancun, prague, osaka, bpo1 to bpo5, or empty
    bool custom_only;
    int bpo = 0;  ///< 1 to 5 for a BPO fork
};

enum class BlobEntry : bool { none, own };

/// The block of a consensus fork, its blob entry under the execution fork's name.
consteval ForkBlock consensus_block(std::string_view fork,
                                    std::span<const std::string_view> ForkForms::*time_keys,
                                    BlobEntry blob_entry, bool custom_only) {
    const ForkNames& names = consensus_fork(fork);
    return {names.epoch_key, time_keys, blob_entry == BlobEntry::own ? names.execution : "",
            custom_only};
}

constexpr ForkBlock CAPELLA =
    consensus_block("capella", &ForkForms::capella_keys, BlobEntry::none, true);
constexpr ForkBlock DENEB = consensus_block("deneb", &ForkForms::deneb_keys, BlobEntry::own, true);
constexpr ForkBlock ELECTRA =
    consensus_block("electra", &ForkForms::electra_keys, BlobEntry::own, false);
constexpr ForkBlock FULU = consensus_block("fulu", &ForkForms::fulu_keys, BlobEntry::own, false);
constexpr ForkBlock BPO[BPO_FORKS] = {{"bpo1_fork_epoch", nullptr, "bpo1", false, 1},
                                      {"bpo2_fork_epoch", nullptr, "bpo2", false, 2},
                                      {"bpo3_fork_epoch", nullptr, "bpo3", false, 3},
                                      {"bpo4_fork_epoch", nullptr, "bpo4", false, 4},
                                      {"bpo5_fork_epoch", nullptr, "bpo5", false, 5}};
// Amsterdam keeps the blob parameters in force: no client reads an entry of its own.
constexpr ForkBlock GLOAS =
    consensus_block("gloas", &ForkForms::gloas_keys, BlobEntry::none, false);

constexpr std::string_view BLOB_FIELDS[] = {"target", "max", "baseFeeUpdateFraction"};
constexpr std::string_view BLOB_KEY_STEMS[] = {"target_blobs_per_block", "max_blobs_per_block",
                                               "basefee_update_fraction"};

std::string blob_key(std::string_view stem, std::string_view fork) {
    std::string key(stem);
    key += '_';
    key += fork;
    return key;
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

json::Object blob_entry(const config::Document& config, const ForkForms& forms,
                        std::string_view fork) {
    json::Object entry;
    for (std::size_t i = 0; i < std::size(BLOB_FIELDS); ++i) {
        const std::string key = blob_key(BLOB_KEY_STEMS[i], fork);
        entry.set(BLOB_FIELDS[i], setting(config, forms, key, config.need(key)));
    }
    return entry;
}

std::span<const std::string_view> time_keys_of(const ForkForms& forms, const ForkBlock& block) {
    if (block.time_keys != nullptr) return forms.*block.time_keys;
    if (forms.bpo_keys.empty()) return {};
    return forms.bpo_keys.subspan(static_cast<std::size_t>(block.bpo - 1), 1);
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
std::optional<BlobValues> configured_before_fulu(const config::Document& config,
                                                 const ForkForms& forms) {
    for (const ForkBlock* block : {&ELECTRA, &DENEB}) {
        if (config.is_set(block->epoch_key))
            return BlobValues{blob_entry(config, forms, block->blob_fork),
                              std::string(block->blob_fork), ""};
    }
    return std::nullopt;
}

/// The values in force before Fulu in a named network's blob schedule as this run left it: the
/// prague (else cancun) entry of an object, the last entry of an array not after `fulu_time`.
std::optional<BlobValues> scheduled_before_fulu(const json::Value& schedule,
                                                const std::string& where,
                                                const mpz_class& fulu_time) {
    if (schedule.is_object()) {
        for (std::string_view fork : {ELECTRA.blob_fork, DENEB.blob_fork}) {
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
    for (std::size_t i = 0; i < std::size(BLOB_FIELDS); ++i) {
        const json::Value* earlier = before.values.find(json::Key::borrowed(BLOB_FIELDS[i]));
        const json::Value* own = osaka.find(json::Key::borrowed(BLOB_FIELDS[i]));
        if (earlier == nullptr || own == nullptr || same_blob_value(forms, *own, *earlier))
            continue;
        const std::string key = blob_key(BLOB_KEY_STEMS[i], FULU.blob_fork);
        const std::string in_force = before.fork.empty()
                                         ? before.entry + std::string(BLOB_FIELDS[i])
                                         : blob_key(BLOB_KEY_STEMS[i], before.fork);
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

/// A BPO fork changes the blob schedule that Fulu started, and each follows the one before;
/// Gloas follows Fulu.
void refuse_missing_predecessor(const config::Document& config, const ForkBlock& block) {
    if (block.bpo == 0 && &block != &GLOAS) return;
    const std::string_view predecessor =
        block.bpo > 1 ? BPO[block.bpo - 2].epoch_key : FULU.epoch_key;
    const char* rule = block.bpo != 0 ? "BPO forks follow Fulu in order" : "Gloas follows Fulu";
    for (const std::string_view needed : {FULU.epoch_key, predecessor}) {
        if (!config.is_set(needed)) {
            throw Failure(config.locate(block.epoch_key, config.need(block.epoch_key)) +
                          " is set but " + std::string(needed) + " is not: " + rule);
        }
    }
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

void apply_fork_block(const Target& target, const ForkForms& forms, const config::Document& config,
                      const ForkBlock& block) {
    refuse_missing_predecessor(config, block);
    const config::Node& epoch = config.need(block.epoch_key);
    mpz_class time_number = 0;
    json::Value time = mpz_class(0);
    if (!config::is_zero(epoch)) {
        time_number = fork_timestamp(config, block.epoch_key, epoch);
        time = forms.quantity(time_number);
    }
    json::Object& forks = fork_container(target, block.epoch_key);
    const std::span<const std::string_view> time_keys = time_keys_of(forms, block);
    const std::optional<mpz_class> previous_time =
        time_keys.empty() ? std::nullopt
                          : client_number(forks.find(json::Key::borrowed(time_keys.front())));
    for (std::string_view key : time_keys)
        forks.set(std::string(key), time);
    if (block.blob_fork.empty()) return;

    // The entry is read first: a missing blob key is reported before a missing blobSchedule.
    json::Object entry = blob_entry(config, forms, block.blob_fork);
    // Only the deneb block starts a schedule; later forks add to the one the document has.
    if (&block == &DENEB) {
        forks.set("blobSchedule",
                  forms.blob_schedule_array ? json::Value(json::Array()) : json::Object());
    }
    const std::string container = target.origin.member_name(target.container);
    const std::string where = container + ".blobSchedule";
    json::Value& schedule = blob_schedule(forks, container, block.epoch_key);
    if (&block == &FULU) {
        const std::optional<BlobValues> before =
            target.origin.is_named_network() ? scheduled_before_fulu(schedule, where, time_number)
                                             : configured_before_fulu(config, forms);
        if (before) refuse_changed_osaka_values(config, forms, entry, *before);
        // Osaka changes no blob parameter, so Nethermind's schedule gets no entry for it.
        if (schedule.is_array()) return;
    }
    if (schedule.is_object()) {
        schedule.as_object().set(std::string(block.blob_fork), std::move(entry));
        return;
    }
    json::Object timed;
    timed.set("timestamp", forms.quantity(time_number));
    for (json::Member& field : entry)
        timed.set(std::move(field.key), std::move(field.value));
    schedule_entry(schedule.as_array(), where, previous_time, time_number, std::move(timed));
}

}  // namespace

mpz_class fork_timestamp(const config::Document& config, std::string_view epoch_key,
                         const config::Node& epoch) {
    auto integer_of = [&](std::string_view key) {
        return config::integer_conversion(config.need(key), config.locate(key, config.need(key)));
    };
    const mpz_class genesis_time = integer_of("genesis_timestamp");
    const mpz_class genesis_delay = integer_of("genesis_delay");
    const mpz_class epoch_number =
        config::integer_conversion(epoch, config.locate(epoch_key, epoch));
    const config::Node& preset = config.need("preset_base");
    const bool mainnet_preset = preset.kind == config::Kind::string && preset.text == "mainnet";
    const unsigned slots_per_epoch = mainnet_preset ? 32 : 8;
    const mpz_class slot_duration = integer_of("slot_duration_in_seconds");
    return genesis_time + genesis_delay + epoch_number * slots_per_epoch * slot_duration;
}

void apply_fork_schedule(json::Value& document, const GenesisOrigin& origin,
                         std::string_view fork_container_name, const ForkForms& forms,
                         const config::Document& config) {
    const Target target{document, origin, fork_container_name};
    const bool named_network = origin.is_named_network();
    if (!named_network && config.is_set("terminal_total_difficulty"))
        apply_terminal_total_difficulty(fork_container(target, "terminal_total_difficulty"), forms,
                                        config);
    std::array<const ForkBlock*, 4 + BPO_FORKS + 1> blocks = {&CAPELLA, &DENEB, &ELECTRA, &FULU};
    for (int i = 0; i < BPO_FORKS; ++i)
        blocks[4 + static_cast<std::size_t>(i)] = &BPO[i];
    blocks.back() = &GLOAS;
    for (const ForkBlock* block : blocks) {
        if (named_network && block->custom_only) continue;
        if (config.is_set(block->epoch_key)) apply_fork_block(target, forms, config, *block);
    }
}

}  // namespace vardel
