#include "core/genesis/fork_schedule.hpp"

#include <string>

namespace vardel {
namespace {

/// One fork block: its configuration key, the keys it writes and its blob entry, if any.
struct ForkBlock {
    std::string_view epoch_key;
    std::span<const std::string_view> ForkForms::*time_keys;
    std::string_view blob_fork;  ///< cancun, prague, osaka or empty
    bool custom_only;
};

constexpr ForkBlock CAPELLA{"capella_fork_epoch", &ForkForms::capella_keys, "", true};
constexpr ForkBlock DENEB{"deneb_fork_epoch", &ForkForms::deneb_keys, "cancun", true};
constexpr ForkBlock ELECTRA{"electra_fork_epoch", &ForkForms::electra_keys, "prague", false};
constexpr ForkBlock FULU{"fulu_fork_epoch", &ForkForms::fulu_keys, "osaka", false};

/// A configured value as the format writes it.
json::Value setting(const config::Document& config, const ForkForms& forms, std::string_view key,
                    const config::Node& value) {
    const std::string where = config.locate(key, value);
    return forms.configured(config::verbatim_copy(value, where, config.alias_budget()), where);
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
    const auto key_of = [fork](std::string_view stem) {
        std::string key(stem);
        key += '_';
        key += fork;
        return key;
    };
    const std::pair<std::string_view, std::string> fields[] = {
        {"target", key_of("target_blobs_per_block")},
        {"max", key_of("max_blobs_per_block")},
        {"baseFeeUpdateFraction", key_of("basefee_update_fraction")}};
    json::Object entry;
    for (const auto& [name, key] : fields)
        entry.set(std::string(name), setting(config, forms, key, config.need(key)));
    return entry;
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

void apply_fork_block(const Target& target, const ForkForms& forms, const config::Document& config,
                      const ForkBlock& block) {
    const config::Node& epoch = config.need(block.epoch_key);
    json::Value time = mpz_class(0);
    if (!config::is_zero(epoch))
        time = forms.quantity(fork_timestamp(config, block.epoch_key, epoch));
    json::Object& forks = fork_container(target, block.epoch_key);
    for (std::string_view key : forms.*block.time_keys)
        forks.set(std::string(key), time);
    if (block.blob_fork.empty()) return;

    // The entry is read first: a missing blob key is reported before a missing blobSchedule.
    json::Object entry = blob_entry(config, forms, block.blob_fork);
    // Only the deneb block starts a schedule; later forks add to the one the document has.
    if (block.blob_fork == "cancun") forks.set("blobSchedule", json::Object());
    json::object_member(forks, target.origin.member_name(target.container), "blobSchedule",
                        block.epoch_key)
        .set(std::string(block.blob_fork), std::move(entry));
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
    for (const ForkBlock* block : {&CAPELLA, &DENEB, &ELECTRA, &FULU}) {
        if (named_network && block->custom_only) continue;
        if (config.is_set(block->epoch_key)) apply_fork_block(target, forms, config, *block);
    }
}

}  // namespace vardel
