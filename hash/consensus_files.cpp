/*
 * Works out what kind of file it was given and reads the consensus-layer kinds, an SSZ BeaconState
 * or a YAML config. read_input tests the bytes for a state first, then tries YAML unless the text
 * starts as JSON, and hands the rest to the genesis reader. States are matched against a table of
 * layouts by fork and preset, then deserialized and hashed. Configs go through ConfigKeys, which
 * turns scalars into numbers and fork versions and gives each failure its location.
 */
#include "hash/consensus_files.hpp"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string_view>

#include "core/config/config.hpp"
#include "core/consensus/state.hpp"
#include "core/failure.hpp"
#include "core/memory/file_text.hpp"
#include "core/network/fork_names.hpp"
#include "core/text/ascii.hpp"
#include "core/text/hex.hpp"

namespace vardel::hash {
namespace {

using consensus::BeaconStateType;
using consensus::FAR_FUTURE_EPOCH;
using consensus::Shape;

// The order matters: where both presets of a fork fit the same bytes, mainnet is tried first and
// is the answer if it deserializes.
constexpr Preset PRESETS[] = {Preset::mainnet, Preset::minimal};

/// Where a variant's fixed part holds the offset of its first variable-size field, and what
/// that offset must be: the fixed part's size.
struct StateLayout {
    Shape shape;
    Preset preset = Preset::mainnet;
    std::size_t first_offset_at = 0;
    std::size_t fixed_part = 0;
};

// In SSZ, fixed-size fields lie in place and each variable-size one leaves an offset there. The
// sizes ahead of the first variable field therefore add up to the position of the first offset:
// with fields of 8 and 32 bytes before a list, it lies at byte 40.
StateLayout layout_of(ConsensusFork fork, Preset preset) {
    const Shape shape = consensus::shape_of(fork, preset);
    const BeaconStateType type{shape};
    StateLayout layout{shape, preset, 0, type.fixed_part_size()};
    bool variable_seen = false;
    type.each_field([&](const auto& field) {
        // The callback returns nothing that could end the walk, so the fields after the first
        // variable one are visited and ignored.
        if (variable_seen) return;
        if (field.type.is_fixed_size())
            layout.first_offset_at += field.type.fixed_size();
        else
            variable_seen = true;
    });
    return layout;
}

/// Every variant vardel-hash reads, the latest fork first.
const std::vector<StateLayout>& state_layouts() {
    static const std::vector<StateLayout> layouts = [] {
        std::vector<StateLayout> all;
        for (auto fork = std::rbegin(STATE_FORKS); fork != std::rend(STATE_FORKS); ++fork)
            for (const Preset preset : PRESETS)
                all.push_back(layout_of(*fork, preset));
        return all;
    }();
    return layouts;
}

// The size test must come first, because it keeps the load of the offset inside the buffer. A
// match is just a strong hint; whether the bytes really are such a state is settled by
// deserializing them.
bool fits(const StateLayout& layout, std::span<const std::uint8_t> bytes) {
    return bytes.size() >= layout.first_offset_at + ssz::OFFSET_SIZE &&
           ssz::load_uint32(bytes.data() + layout.first_offset_at) == layout.fixed_part;
}

std::string variant_name(const StateLayout& layout) {
    return std::string(consensus_fork_name(layout.shape.fork)) + " BeaconState of the " +
           std::string(preset_name(layout.preset)) + " preset";
}

/// The block the state starts from: its payload header's. A Gloas state holds no header (the
/// builder's bid took its place), and its variant takes latest_block_hash here.
consensus::Root block_hash_of(const consensus::BeaconState& state, const Shape& shape) {
    static_assert(std::size(STATE_FORKS) == 5 && STATE_FORKS[4] == ConsensusFork::gloas,
                  "a state of a fork after Gloas may keep its block hash elsewhere again");
    return shape.from(ConsensusFork::gloas) ? state.latest_block_hash
                                            : state.latest_execution_payload_header.block_hash;
}

// Both ends come from STATE_FORKS, so the message follows the array when a fork is added.
// Capitalising the first letter needs names that are not empty.
std::string state_fork_range() {
    std::string first(consensus_fork_name(STATE_FORKS[0]));
    std::string last(consensus_fork_name(std::end(STATE_FORKS)[-1]));
    first[0] = to_upper(first[0]);
    last[0] = to_upper(last[0]);
    return first + " to " + last;
}

// The values are given by position, so their order must follow the members of ConsensusState. The
// root is passed in because hashing needs the SSZ type, which the caller has at hand.
ConsensusState summary_of(const consensus::BeaconState& state, const StateLayout& layout,
                          const consensus::Root& root) {
    return {layout.shape.fork,
            layout.preset,
            state.genesis_time,
            state.genesis_validators_root,
            state.fork.current_version,
            state.validators.size(),
            root,
            block_hash_of(state, layout.shape)};
}

// ---- config.yaml

class ConfigKeys {
public:
    // Holds a reference and no copy, so the document must outlive this object.
    explicit ConfigKeys(const config::Document& document) : document_(document) {}

    /// The scalar of `key` as written, or nullptr when absent or null.
    const config::Node* scalar(std::string_view key) const {
        const config::Node* node = document_.find(key);
        if (node == nullptr || node->kind == config::Kind::null) return nullptr;
        // A list or a mapping is an error and does not count as absent, so a misplaced value
        // cannot pass for a missing key.
        if (node->kind == config::Kind::sequence || node->kind == config::Kind::mapping)
            fail(key, *node, "must be one value");
        return node;
    }
    // `why` is joined straight onto the key name, so it must bring its own comma and space, or be
    // empty.
    const config::Node& need(std::string_view key, std::string_view why) const {
        const config::Node* node = scalar(key);
        if (node == nullptr)
            throw Failure(document_.origin() + ": has no " + std::string(key) + std::string(why));
        return *node;
    }
    std::uint64_t number(std::string_view key, const config::Node& node) const {
        const std::string_view text = node.text;
        std::uint64_t value = 0;
        // An empty text has no character to reject in the loop and would otherwise read as 0.
        bool digits = !text.empty();
        for (const char c : text) {
            // The bound is tested before multiplying, so `value` cannot wrap: the next digit fits
            // when value is at most (max - digit) / 10. At 1844674407370955161 a further 5 is
            // accepted and a 6 is refused. A sign, a space or a 0x prefix fails the digit test.
            if (c < '0' || c > '9' ||
                value > (std::numeric_limits<std::uint64_t>::max() -
                         static_cast<std::uint64_t>(c - '0')) /
                            10) {
                digits = false;
                break;
            }
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (!digits) fail(key, node, "must be a decimal integer of at most 64 bits");
        return value;
    }
    consensus::Version version(std::string_view key, const config::Node& node) const {
        consensus::Version version{};
        const std::string_view text = node.text;
        if (!hex_bytes(text, version))
            fail(key, node, "must be a fork version, 0x and 8 hex digits");
        return version;
    }
    // Callers rely on this not returning: without the throw, scalar would hand back a list and
    // number a partly read value.
    [[noreturn]] void fail(std::string_view key, const config::Node& node,
                           std::string_view rule) const {
        throw Failure(document_.locate(key, node) + ": " + std::string(rule) + ", not " +
                      config::diagnostic_form(node));
    }
    const config::Document& document() const noexcept { return document_; }

private:
    const config::Document& document_;
};

// Either key is enough, but two that are present must agree. With SECONDS_PER_SLOT 12, a
// SLOT_DURATION_MS of 12000 passes and 6000 fails the comparison. 12500 also divides to 12, and is
// caught by the whole-second test after it.
std::uint64_t read_seconds_per_slot(const ConfigKeys& keys) {
    const config::Node* seconds = keys.scalar("SECONDS_PER_SLOT");
    const config::Node* milliseconds = keys.scalar("SLOT_DURATION_MS");
    if (seconds == nullptr && milliseconds == nullptr)
        throw Failure(keys.document().origin() + ": has no SECONDS_PER_SLOT or SLOT_DURATION_MS");
    std::uint64_t value = 0;
    if (seconds != nullptr) {
        value = keys.number("SECONDS_PER_SLOT", *seconds);
        // This is checked before the milliseconds are looked at, so a zero is reported under the
        // key that holds it.
        if (value == 0) keys.fail("SECONDS_PER_SLOT", *seconds, "must not be 0");
    }
    if (milliseconds != nullptr) {
        const std::uint64_t ms = keys.number("SLOT_DURATION_MS", *milliseconds);
        if (seconds != nullptr && ms / 1000 != value)
            keys.fail("SLOT_DURATION_MS", *milliseconds,
                      "must be SECONDS_PER_SLOT " + std::to_string(value) + " in milliseconds");
        // The execution layer times its forks in whole seconds.
        if (ms % 1000 != 0 || ms == 0)
            keys.fail("SLOT_DURATION_MS", *milliseconds, "must be a whole number of seconds");
        value = ms / 1000;
    }
    return value;
}

// The genesis version is required and has no epoch key. Each later fork needs its version just
// when its epoch is set to something other than the far future.
void read_forks(const ConfigKeys& keys, ConsensusConfig& config) {
    const std::string genesis_key = fork_key(ConsensusFork::phase0, "");
    config.fork_versions[0] =
        keys.version(genesis_key, keys.need(genesis_key, ", the genesis fork version"));
    for (std::size_t i = 1; i < CONSENSUS_FORK_COUNT; ++i) {
        const auto fork = static_cast<ConsensusFork>(i);
        const std::string epoch_key = fork_key(fork, "_FORK_EPOCH");
        const std::string version_key = fork_key(fork, "_FORK_VERSION");
        const config::Node* epoch = keys.scalar(epoch_key);
        config.fork_epochs[i] =
            epoch != nullptr ? keys.number(epoch_key, *epoch) : FAR_FUTURE_EPOCH;
        // Covers both an absent epoch and one written out as the far-future value. The version key
        // is then not read, even if it is there.
        if (config.fork_epochs[i] == FAR_FUTURE_EPOCH) continue;
        config.fork_versions[i] =
            keys.version(version_key, keys.need(version_key, ", which " + epoch_key + " needs"));
    }
}

// Must run after read_forks, since the forks that are scheduled decide which maximums are
// required. BLOB_SCHEDULE itself is optional.
void read_blob_schedule(const ConfigKeys& keys, ConsensusConfig& config) {
    if (config.is_scheduled(ConsensusFork::deneb))
        config.max_blobs_per_block = keys.number(
            "MAX_BLOBS_PER_BLOCK", keys.need("MAX_BLOBS_PER_BLOCK", ", which Deneb needs"));
    if (config.is_scheduled(ConsensusFork::electra))
        config.max_blobs_per_block_electra =
            keys.number("MAX_BLOBS_PER_BLOCK_ELECTRA",
                        keys.need("MAX_BLOBS_PER_BLOCK_ELECTRA", ", which Electra needs"));
    constexpr std::string_view KEY = "BLOB_SCHEDULE";
    // Looked up with find because scalar refuses a sequence, which is the one kind wanted here.
    const config::Node* schedule = keys.document().find(KEY);
    if (schedule == nullptr || schedule->kind == config::Kind::null) return;
    const config::Document& document = keys.document();
    if (schedule->kind != config::Kind::sequence)
        keys.fail(KEY, *schedule, "must be a list of EPOCH and MAX_BLOBS_PER_BLOCK");
    for (const config::Node* entry : schedule->items()) {
        if (entry->kind != config::Kind::mapping)
            keys.fail(KEY, *entry, "must hold mappings of EPOCH and MAX_BLOBS_PER_BLOCK");
        // Takes the first member whose key is a string of this name; other members of the entry
        // are ignored.
        const auto member = [&](std::string_view name) -> std::uint64_t {
            for (const config::Member& m : entry->members())
                if (m.key->kind == config::Kind::string && m.key->text == name) {
                    // number looks at nothing but the node's text, so a nested list or mapping has
                    // to be refused before the call.
                    if (m.value->kind == config::Kind::sequence ||
                        m.value->kind == config::Kind::mapping)
                        keys.fail(KEY, *m.value, std::string(name) + " must be one value");
                    return keys.number(KEY, *m.value);
                }
            throw Failure(document.locate(KEY, *entry) + ": an entry has no " + std::string(name));
        };
        config.blob_schedule.push_back({member("EPOCH"), member("MAX_BLOBS_PER_BLOCK")});
    }
    // The order serves two readers: the loop below finds equal epochs as neighbours, and
    // max_blobs_at takes the last entry that is not after its epoch.
    std::stable_sort(
        config.blob_schedule.begin(), config.blob_schedule.end(),
        [](const BlobScheduleEntry& a, const BlobScheduleEntry& b) { return a.epoch < b.epoch; });
    // Consensus clients refuse two entries of one epoch, whose maximum would be ambiguous.
    for (std::size_t i = 1; i < config.blob_schedule.size(); ++i)
        if (config.blob_schedule[i].epoch == config.blob_schedule[i - 1].epoch)
            throw Failure(document.locate(KEY, *schedule) + ": two entries at epoch " +
                          std::to_string(config.blob_schedule[i].epoch));
}

ConsensusConfig read_config_document(const config::Document& document) {
    const ConfigKeys keys(document);
    ConsensusConfig config;
    const config::Node& preset = keys.need("PRESET_BASE", "");
    if (preset.text == "mainnet")
        config.preset = Preset::mainnet;
    else if (preset.text == "minimal")
        config.preset = Preset::minimal;
    else
        keys.fail("PRESET_BASE", preset, "must be mainnet or minimal");
    config.seconds_per_slot = read_seconds_per_slot(keys);
    read_forks(keys, config);
    read_blob_schedule(keys, config);
    return config;
}

/// The YAML mapping that `text` holds, if it holds one.
std::optional<config::Document> yaml_mapping(std::string_view text, const std::string& name) {
    // Text that is too large, cannot be parsed or is no mapping gives nullopt and no failure, so
    // read_input can go on to the genesis reader and let that one report the error.
    if (text.size() > MAX_CONFIG_FILE_SIZE) return std::nullopt;
    try {
        config::Document document = config::Document::parse(text, name);
        if (document.root().kind != config::Kind::mapping) return std::nullopt;
        return document;
    } catch (const Failure&) {
        return std::nullopt;
    }
}

bool starts_as_json(std::string_view text) {
    // A byte-order mark is the JSON reader's to judge.
    if (text.starts_with("\xef\xbb\xbf")) return true;
    // Just the first byte that is not blank is judged. Empty or blank text does not count as JSON.
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && (text[first] == '{' || text[first] == '[');
}

}  // namespace

std::string_view preset_name(Preset preset) noexcept {
    return preset == Preset::mainnet ? "mainnet" : "minimal";
}

// phase0 is answered here, before names_of is asked about the fork.
std::string_view consensus_fork_name(ConsensusFork fork) noexcept {
    return fork == ConsensusFork::phase0 ? "phase0" : consensus::names_of(fork).consensus;
}

// Phase0 has one fixed key and ignores the suffix. For the others the name is put in capitals, so
// electra with "_FORK_EPOCH" gives ELECTRA_FORK_EPOCH.
std::string fork_key(ConsensusFork fork, std::string_view suffix) {
    if (fork == ConsensusFork::phase0) return "GENESIS_FORK_VERSION";
    std::string key(consensus_fork_name(fork));
    std::transform(key.begin(), key.end(), key.begin(), to_upper);
    return key + std::string(suffix);
}

// Stops at the first fork that is not at epoch 0, so a fork at 0 behind such a gap does not count.
// With epochs 0, 0, 0 and 5 for forks 1 to 4, the result is fork 3.
ConsensusFork ConsensusConfig::genesis_fork() const noexcept {
    std::size_t fork = 0;
    while (fork + 1 < CONSENSUS_FORK_COUNT && fork_epochs[fork + 1] == 0)
        ++fork;
    return static_cast<ConsensusFork>(fork);
}

// The latest rule is tried first, and each one applies once its fork is reached. Before Fulu the
// blob schedule is not consulted, whatever epochs it holds; before Deneb there is no maximum.
std::optional<std::uint64_t> ConsensusConfig::max_blobs_at(std::uint64_t epoch) const {
    const auto reached = [&](ConsensusFork fork) {
        return is_scheduled(fork) && epoch_of(fork) <= epoch;
    };
    if (reached(ConsensusFork::fulu)) {
        std::optional<std::uint64_t> found;
        // Relies on ascending epochs. With entries at 100 and 200, epoch 150 takes the first one,
        // while epoch 50 finds none and falls through to the fixed maximums below.
        for (const BlobScheduleEntry& entry : blob_schedule)
            if (entry.epoch <= epoch) found = entry.max_blobs_per_block;
        if (found) return found;
    }
    if (reached(ConsensusFork::electra)) return max_blobs_per_block_electra;
    if (reached(ConsensusFork::deneb)) return max_blobs_per_block;
    return std::nullopt;
}

// Uses the same test as read_state, so a true answer means that read_state has at least one
// variant to try.
bool has_state_layout(std::span<const std::uint8_t> bytes) {
    const auto& layouts = state_layouts();
    return std::any_of(layouts.begin(), layouts.end(),
                       [&](const StateLayout& layout) { return fits(layout, bytes); });
}

// Tries each variant that fits until one can be deserialized and hashed; a Failure moves on to the
// next. If none succeeds, the first error is reported, which belongs to the latest fork that
// fitted.
ConsensusState read_state(std::span<const std::uint8_t> bytes, const std::string& name) {
    std::optional<std::string> first_error;
    for (const StateLayout& layout : state_layouts()) {
        if (!fits(layout, bytes)) continue;
        const BeaconStateType type{layout.shape};
        try {
            const consensus::BeaconState state = ssz::deserialize(type, bytes);
            return summary_of(state, layout, ssz::hash_tree_root(type, state));
        } catch (const Failure& failure) {
            if (!first_error)
                first_error =
                    "has the layout of a " + variant_name(layout) + ", but " + failure.what();
        }
    }
    throw Failure(
        name + ": " +
        first_error.value_or("is no BeaconState of " + state_fork_range() + ", in either preset"));
}

// Here the caller has already said that the text is a config, so the parser's failures reach it,
// unlike in read_input, where they mean trying another format.
ConsensusConfig read_consensus_config(std::string_view text, const std::string& name) {
    return read_config_document(config::Document::parse(text, name));
}

InputFile read_input(const std::string& path, Slots slots) {
    // `text` and `bytes` are views into this object, so it must stay alive until the chosen reader
    // is done.
    const FileText file(path, MAX_GENESIS_FILE_SIZE);
    const std::string_view text = file.text();
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // Once a layout fits, the choice is final: a state that then turns out to be broken fails here
    // and is not tried as YAML or JSON.
    if (has_state_layout(bytes)) return read_state(bytes, path);
    // JSON is very nearly a subset of YAML, so a JSON genesis would parse as a mapping and be
    // refused for its missing PRESET_BASE if it were not kept out here.
    if (!starts_as_json(text)) {
        if (const auto document = yaml_mapping(text, path)) {
            if (document->find("PRESET_BASE") == nullptr)
                throw Failure(path +
                              ": is YAML without PRESET_BASE: neither a consensus config nor a "
                              "genesis file");
            return read_config_document(*document);
        }
    }
    // A regular file is mapped again by the JSON reader, which keeps its strings in the mapping;
    // a pipe can be read only once.
    std::error_code error;
    // With an error_code this call returns false on failure and does not throw, so a path that
    // cannot be examined is served from the text already read.
    if (std::filesystem::is_regular_file(path, error)) return read_genesis(path, slots);
    return read_genesis_text(text, path, slots);
}

}  // namespace vardel::hash
