#include "beacon/chain_config.hpp"

#include <algorithm>
#include <climits>

#include "core/failure.hpp"
#include "core/text/hex.hpp"

namespace vardel::beacon {

namespace {

static_assert(sizeof(unsigned long) == sizeof(std::uint64_t), "mpz_class::get_ui gives 64 bits");
constexpr const char* UINT64_MAX_TEXT = "18446744073709551615";

std::string where_of(const config::Document& config, std::string_view key) {
    return config.locate(key, config.need(key));
}

/// The integer conversion of a needed key, which must fit in 64 bits unsigned.
std::uint64_t uint64_of(const config::Document& config, std::string_view key) {
    const config::Node& node = config.need(key);
    const std::string where = config.locate(key, node);
    const mpz_class value = config::integer_conversion(node, where);
    if (value < 0 || value > mpz_class(UINT64_MAX_TEXT))
        throw Failure(where + ": must be between 0 and " + std::string(UINT64_MAX_TEXT) + ", not " +
                      value.get_str());
    return value.get_ui();
}

bool is_hex_text(std::string_view text, std::size_t digits) {
    return text.size() == 2 + digits && text.substr(0, 2) == "0x" &&
           std::all_of(text.begin() + 2, text.end(),
                       [](char c) { return hex_digit_value(c) >= 0; });
}

/// A fork version: text of "0x" and 8 hex digits, or an integer below 2^32 (an unquoted
/// 0x10000038 is one), as four big-endian bytes.
Version version_of(const config::Document& config, std::string_view key) {
    const config::Node& node = config.need(key);
    Version version{};
    if (node.kind == config::Kind::string && is_hex_text(node.text, 8)) {
        for (std::size_t i = 0; i < version.size(); ++i)
            version[i] = static_cast<std::uint8_t>(hex_digit_value(node.text[2 + 2 * i]) * 16 +
                                                   hex_digit_value(node.text[3 + 2 * i]));
        return version;
    }
    if (node.kind == config::Kind::integer && node.integer() >= 0 &&
        node.integer() <= 0xFFFF'FFFFUL) {
        const unsigned long value = node.integer().get_ui();
        for (std::size_t i = 0; i < version.size(); ++i)
            version[i] = static_cast<std::uint8_t>(value >> (8 * (3 - i)));
        return version;
    }
    throw Failure(config.locate(key, node) +
                  ": a fork version is four bytes, written 0x and 8 hex digits, not " +
                  config::diagnostic_form(node));
}

std::string address_of(const config::Document& config, std::string_view key) {
    const config::Node& node = config.need(key);
    if (node.kind != config::Kind::string || !is_hex_text(node.text, 40))
        throw Failure(config.locate(key, node) +
                      ": must be an address in quotes, 0x and 40 hex digits, not " +
                      config::diagnostic_form(node));
    return std::string(node.text);
}

Preset preset_of(const config::Document& config) {
    const config::Node& node = config.need("preset_base");
    if (node.kind == config::Kind::string && node.text == "mainnet") return Preset::mainnet;
    if (node.kind == config::Kind::string && node.text == "minimal") return Preset::minimal;
    throw Failure(config.locate("preset_base", node) +
                  ": vardel-beacon knows the presets mainnet and minimal, not " +
                  config::diagnostic_form(node));
}

void read_forks(const config::Document& config, ChainConfig& chain) {
    const Version genesis = version_of(config, "genesis_fork_version");
    chain.fork_versions[0] = genesis;
    for (std::size_t fork = 1; fork < FORK_COUNT; ++fork) {
        const std::string key =
            std::string(names_of(static_cast<Fork>(fork)).consensus) + "_fork_version";
        if (config.is_set(key)) {
            chain.fork_versions[fork] = version_of(config, key);
        } else {
            // Devnets number their forks in the first byte: altair 0x20, bellatrix 0x30, ...
            chain.fork_versions[fork] = genesis;
            chain.fork_versions[fork][0] = static_cast<std::uint8_t>((fork + 1) * 0x10);
        }
    }

    const auto capella = static_cast<std::size_t>(Fork::capella);
    const std::string_view capella_key = names_of(Fork::capella).epoch_key;
    const std::string_view gloas_key = names_of(Fork::gloas).epoch_key;
    if (uint64_of(config, capella_key) != 0)
        throw Failure(where_of(config, capella_key) +
                      ": vardel-beacon builds genesis states of Capella and later forks, so "
                      "capella_fork_epoch must be 0");
    if (config.is_set(gloas_key) && uint64_of(config, gloas_key) == 0)
        throw Failure(where_of(config, gloas_key) +
                      ": a genesis state at Gloas is not supported yet; schedule Gloas after "
                      "epoch 0");
    chain.fork_epochs.fill(FAR_FUTURE_EPOCH);
    std::fill_n(chain.fork_epochs.begin(), capella + 1, 0);
    std::string_view previous_key = capella_key;
    for (std::size_t fork = capella + 1; fork < static_cast<std::size_t>(Fork::heze); ++fork) {
        const std::string_view key = names_of(static_cast<Fork>(fork)).epoch_key;
        if (!config.is_set(key)) continue;
        const std::uint64_t epoch = uint64_of(config, key);
        if (epoch == FAR_FUTURE_EPOCH) continue;
        const std::uint64_t previous = chain.fork_epochs[fork - 1];
        if (previous == FAR_FUTURE_EPOCH)
            throw Failure(where_of(config, key) + ": set " +
                          std::string(names_of(static_cast<Fork>(fork - 1)).epoch_key) +
                          " too: a fork follows the one before it");
        if (epoch < previous)
            throw Failure(where_of(config, key) + ": epoch " + std::to_string(epoch) +
                          " is before " + std::string(previous_key) + " " +
                          std::to_string(previous));
        chain.fork_epochs[fork] = epoch;
        previous_key = key;
    }
}

/// The blob limit of `fork` from the generators' key of its execution fork, else the fork's own
/// default.
std::uint64_t max_blobs_of(const config::Document& config, Fork fork, std::uint64_t otherwise) {
    const ForkNames& names = names_of(fork);
    if (!config.is_set(names.epoch_key)) return otherwise;
    return uint64_of(config, "max_blobs_per_block_" + std::string(names.execution));
}

void read_blob_limits(const config::Document& config, ChainConfig& chain) {
    chain.max_blobs_per_block_deneb = max_blobs_of(config, Fork::deneb, 6);
    chain.max_blobs_per_block_electra = max_blobs_of(config, Fork::electra, 9);

    std::uint64_t previous = chain.fork_epochs[static_cast<std::size_t>(Fork::fulu)];
    std::string previous_key(names_of(Fork::fulu).epoch_key);
    for (std::size_t bpo = 1; bpo <= BPO_FORK_COUNT; ++bpo) {
        const std::string key = "bpo" + std::to_string(bpo) + "_fork_epoch";
        if (!config.is_set(key)) break;
        if (previous == FAR_FUTURE_EPOCH)
            throw Failure(where_of(config, key) + ": set " + previous_key +
                          " too: a BPO fork follows the fork before it");
        const std::uint64_t epoch = uint64_of(config, key);
        if (epoch < previous)
            throw Failure(where_of(config, key) + ": epoch " + std::to_string(epoch) +
                          " is before " + previous_key + " " + std::to_string(previous));
        chain.blob_schedule.push_back(
            {epoch, uint64_of(config, "max_blobs_per_block_bpo" + std::to_string(bpo))});
        previous = epoch;
        previous_key = key;
    }
}

}  // namespace

Fork ChainConfig::genesis_fork() const noexcept {
    std::size_t fork = 0;
    while (fork + 1 < FORK_COUNT && fork_epochs[fork + 1] == 0)
        ++fork;
    return static_cast<Fork>(fork);
}

ChainConfig read_chain_config(const config::Document& config) {
    ChainConfig chain;
    chain.preset = preset_of(config);
    chain.min_genesis_active_validator_count = uint64_of(config, "number_of_validators");
    if (chain.min_genesis_active_validator_count == 0 ||
        chain.min_genesis_active_validator_count > MAX_GENESIS_VALIDATORS)
        throw Failure(where_of(config, "number_of_validators") + ": must be between 1 and " +
                      std::to_string(MAX_GENESIS_VALIDATORS) + ", not " +
                      std::to_string(chain.min_genesis_active_validator_count));
    chain.min_genesis_time = uint64_of(config, "genesis_timestamp");
    chain.genesis_delay = uint64_of(config, "genesis_delay");
    if (chain.genesis_delay > FAR_FUTURE_EPOCH - chain.min_genesis_time)
        throw Failure(where_of(config, "genesis_delay") +
                      ": genesis_timestamp plus genesis_delay is beyond 64 bits");
    chain.seconds_per_slot = uint64_of(config, "slot_duration_in_seconds");
    if (chain.seconds_per_slot == 0 || chain.seconds_per_slot > FAR_FUTURE_EPOCH / 1000)
        throw Failure(where_of(config, "slot_duration_in_seconds") +
                      ": must be at least 1 second, and its milliseconds fit in 64 bits");
    chain.deposit_chain_id = uint64_of(config, "chain_id");
    chain.deposit_contract_address = address_of(config, "deposit_contract_address");
    if (config.is_set("terminal_total_difficulty")) {
        chain.terminal_total_difficulty =
            config::integer_conversion(config.need("terminal_total_difficulty"),
                                       where_of(config, "terminal_total_difficulty"));
        if (chain.terminal_total_difficulty < 0)
            throw Failure(where_of(config, "terminal_total_difficulty") + ": must not be negative");
    }
    read_forks(config, chain);
    read_blob_limits(config, chain);
    return chain;
}

}  // namespace vardel::beacon
