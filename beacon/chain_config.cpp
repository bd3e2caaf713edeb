/*
 * Turns a devnet's YAML configuration into a ChainConfig, or throws Failure at the first value it
 * cannot use. custom_network refuses the chain_id of a named network and builds the Network that
 * is passed to read_chain_config. That function reads the single values first, then lets
 * read_forks and read_blob_limits fill the fork tables and the BPO schedule. The rules that span
 * several forks run last, on the complete schedule. Numbers arrive as mpz_class and are narrowed
 * to 64 bits after a range check, so an oversized value is reported, not cut.
 */
#include "beacon/chain_config.hpp"

#include <algorithm>
#include <array>
#include <climits>

#include "core/failure.hpp"
#include "core/text/hex.hpp"

namespace vardel::beacon {

namespace {

// Where unsigned long has 32 bits, get_ui would drop the high half of an epoch or time without
// notice; the build stops there instead.
static_assert(sizeof(unsigned long) == sizeof(std::uint64_t), "mpz_class::get_ui gives 64 bits");
constexpr const char* UINT64_MAX_TEXT = "18446744073709551615";

// For checks made after a value was converted, when its node is no longer at hand to name the
// place.
std::string where_of(const config::Document& config, std::string_view key) {
    return config.locate(key, config.need(key));
}

/// `value`, converted from the value at `where`, which must fit in 64 bits unsigned. The value
/// quoted is cut as every quoted value is: a number of the configuration may have any length.
std::uint64_t uint64_in(const mpz_class& value, const std::string& where) {
    // The check must come before get_ui, which keeps the low 64 bits and ignores the sign: 2^64
    // would come back as 0, and -1 as 1.
    if (value < 0 || value > mpz_class(UINT64_MAX_TEXT))
        throw Failure(where + ": must be between 0 and " + std::string(UINT64_MAX_TEXT) + ", not " +
                      config::number_form(value));
    return value.get_ui();
}

/// The integer conversion of a needed key, which must fit in 64 bits unsigned.
std::uint64_t uint64_of(const config::Document& config, std::string_view key) {
    const config::Node& node = config.need(key);
    // Found once and passed on twice, so a failed conversion and a failed range check name the
    // same place.
    const std::string where = config.locate(key, node);
    return uint64_in(config::integer_conversion(node, where), where);
}

/// A fork's configured epoch, which must fit in 64 bits unsigned.
std::uint64_t epoch_of(const network::Network& network, const network::TimedFork& fork) {
    return uint64_in(network.epoch_number(fork), network.where(fork));
}

/// A fork version: text of "0x" and 8 hex digits, or an integer below 2^32 (an unquoted
/// 0x10000038 is one), as four big-endian bytes.
Version version_of(const config::Document& config, std::string_view key) {
    const config::Node& node = config.need(key);
    Version version{};
    // A string that is not a version falls through to the throw below, since its node is not an
    // integer either.
    if (node.kind == config::Kind::string && hex_bytes(node.text, version)) return version;
    if (node.kind == config::Kind::integer && node.integer() >= 0 &&
        node.integer() <= 0xFFFF'FFFFUL) {
        // The most significant byte goes first: 0x10000038 shifted by 24, 16, 8 and 0 gives 10 00
        // 00 38. The range check above ensures that no higher bits are lost.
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
    // Quotes are required because an unquoted 0x value is an integer node, as in version_of. The
    // text is returned as it was written, letter case included.
    if (node.kind != config::Kind::string || !is_hex_text(node.text, 40))
        throw Failure(config.locate(key, node) +
                      ": must be an address in quotes, 0x and 40 hex digits, not " +
                      config::diagnostic_form(node));
    return std::string(node.text);
}

Preset preset_of(const config::Document& config) {
    const config::Node& node = config.need("preset_base");
    // The match is exact, so "Mainnet" is refused. The preset later picks the values
    // chain_config_text writes for keys that are not configured.
    if (node.kind == config::Kind::string && node.text == "mainnet") return Preset::mainnet;
    if (node.kind == config::Kind::string && node.text == "minimal") return Preset::minimal;
    throw Failure(config.locate("preset_base", node) +
                  ": vardel-beacon knows the presets mainnet and minimal, not " +
                  config::diagnostic_form(node));
}

/// The forks from Capella to Gloas as the network times them, in the order of Fork.
constexpr std::array<const network::TimedFork*, 5> TIMED_FORKS = {
    &network::timed_fork("capella"), &network::timed_fork("deneb"), &network::timed_fork("electra"),
    &network::timed_fork("fulu"), &network::timed_fork("gloas")};

// Checked at compile time: entry i must bear the consensus name of fork Capella + i, and the table
// must end right before Heze. A fork added between the two breaks the build until TIMED_FORKS has
// it, where timed_fork_of would otherwise return the wrong fork.
constexpr bool timed_in_fork_order() {
    for (std::size_t i = 0; i < TIMED_FORKS.size(); ++i) {
        if (TIMED_FORKS[i]->consensus !=
            names_of(static_cast<Fork>(static_cast<std::size_t>(Fork::capella) + i)).consensus)
            return false;
    }
    return static_cast<std::size_t>(Fork::capella) + TIMED_FORKS.size() ==
           static_cast<std::size_t>(Fork::heze);
}
static_assert(timed_in_fork_order(), "Capella to Gloas, each in its place of Fork");

// Takes Capella to Gloas, at indexes 0 to 4, and does no bounds check of its own. The loop in
// read_forks stays within that range.
const network::TimedFork& timed_fork_of(Fork fork) {
    return *TIMED_FORKS[static_cast<std::size_t>(fork) - static_cast<std::size_t>(Fork::capella)];
}

// Versions are filled for all forks, scheduled or not, because config.yaml writes one for each.
// Epochs follow, and there a fork that is not scheduled holds FAR_FUTURE_EPOCH.
void read_forks(const network::Network& network, ChainConfig& chain) {
    const config::Document& config = network.config();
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
            // Bytes 1 to 3 stay those of genesis: with 0x10000038, fork 1 gets (1 + 1) * 0x10 =
            // 0x20 and so 0x20000038.
            chain.fork_versions[fork][0] = static_cast<std::uint8_t>((fork + 1) * 0x10);
        }
    }

    constexpr const network::TimedFork& CAPELLA = network::timed_fork("capella");
    if (epoch_of(network, CAPELLA) != 0)
        throw Failure(network.where(CAPELLA) +
                      ": vardel-beacon builds genesis states of Capella and later forks, so "
                      "capella_fork_epoch must be 0");
    const auto capella = static_cast<std::size_t>(Fork::capella);
    // Start from "never", then put the forks up to and including Capella at 0. The loop below ends
    // before Heze, so Heze keeps FAR_FUTURE_EPOCH.
    chain.fork_epochs.fill(FAR_FUTURE_EPOCH);
    std::fill_n(chain.fork_epochs.begin(), capella + 1, 0);
    for (std::size_t fork = capella + 1; fork < static_cast<std::size_t>(Fork::heze); ++fork) {
        const network::TimedFork& timed = timed_fork_of(static_cast<Fork>(fork));
        if (!network.is_set(timed)) continue;
        network.refuse_missing_predecessor(timed);
        const std::uint64_t epoch = epoch_of(network, timed);
        // FAR_FUTURE_EPOCH written out counts as unset and skips the check below. The next fork is
        // still held to it: Fulu at 5 with Electra at FAR_FUTURE_EPOCH fails and names Electra's
        // key.
        if (epoch == FAR_FUTURE_EPOCH) continue;
        // The state of a fork is built on that of the fork before it.
        if (chain.fork_epochs[fork - 1] == FAR_FUTURE_EPOCH)
            throw Failure(network.where(timed) + ": set " +
                          std::string(names_of(static_cast<Fork>(fork - 1)).epoch_key) +
                          " too: a fork follows the one before it");
        // This epoch may still lie before the previous fork's; read_chain_config refuses that once
        // all times are known.
        chain.fork_epochs[fork] = epoch;
    }
}

/// The blob limit of `fork` from the generators' key of its execution fork, else the fork's own
/// default.
std::uint64_t max_blobs_of(const config::Document& config, Fork fork, std::uint64_t otherwise) {
    const ForkNames& names = names_of(fork);
    // With the fork's epoch key set, the blob key is needed and the default no longer applies.
    if (!config.is_set(names.epoch_key)) return otherwise;
    return uint64_of(config, "max_blobs_per_block_" + std::string(names.execution));
}

void read_blob_limits(const network::Network& network, ChainConfig& chain) {
    const config::Document& config = network.config();
    chain.max_blobs_per_block_deneb = max_blobs_of(config, Fork::deneb, 6);
    chain.max_blobs_per_block_electra = max_blobs_of(config, Fork::electra, 9);

    // BPO forks count from 1. Entries are appended in that order, and the order of their epochs is
    // checked later, in read_chain_config.
    for (int bpo = 1; bpo <= network::BPO_FORKS; ++bpo) {
        const network::TimedFork& fork = network::bpo_fork(bpo);
        if (!network.is_set(fork)) continue;
        network.refuse_missing_predecessor(fork);
        const std::uint64_t epoch = epoch_of(network, fork);
        network.refuse_blob_maximum(fork);
        chain.blob_schedule.push_back(
            {epoch, uint64_of(config, network::blob_key(network::BlobValue::max, fork.execution))});
    }
}

/// A named network's consensus genesis is published with it, as its execution genesis is.
void refuse_named_network(const config::Document& config) {
    const network::NamedNetwork* named = network::named_network(network::chain_id(config));
    if (named == nullptr) return;
    throw Failure(config.locate("chain_id", config.need("chain_id")) + ": " +
                  std::to_string(named->chain_id) + " is " + std::string(named->folder) +
                  ", a named network whose consensus genesis (config.yaml, genesis.ssz) is "
                  "published with it; vardel-beacon builds those of custom networks");
}

}  // namespace

// Stops at the first fork whose epoch is not 0: if Deneb is at 0 and Electra at 5, the answer is
// Deneb. After read_forks it is Capella at the earliest. A default ChainConfig has all epochs 0
// and would give the last fork.
Fork ChainConfig::genesis_fork() const noexcept {
    std::size_t fork = 0;
    while (fork + 1 < FORK_COUNT && fork_epochs[fork + 1] == 0)
        ++fork;
    return static_cast<Fork>(fork);
}

network::Network custom_network(const config::Document& config) {
    // Refused before the Network is built, so a named network's chain_id is the first thing
    // reported.
    refuse_named_network(config);
    return network::Network(config, false);
}

ChainConfig read_chain_config(const network::Network& network) {
    const config::Document& config = network.config();
    ChainConfig chain;
    chain.preset = preset_of(config);
    chain.epoch_slots = network.slots_per_epoch();
    chain.min_genesis_active_validator_count = uint64_of(config, "number_of_validators");
    if (chain.min_genesis_active_validator_count == 0 ||
        chain.min_genesis_active_validator_count > MAX_GENESIS_VALIDATORS)
        throw Failure(where_of(config, "number_of_validators") + ": must be between 1 and " +
                      std::to_string(MAX_GENESIS_VALIDATORS) + ", not " +
                      std::to_string(chain.min_genesis_active_validator_count));
    chain.min_genesis_time = uint64_of(config, "genesis_timestamp");
    chain.genesis_delay = uint64_of(config, "genesis_delay");
    // Kept as mpz_class until checked: genesis_timestamp and genesis_delay can each fit in 64 bits
    // while their sum does not.
    const mpz_class genesis_time = network.genesis_time();
    if (genesis_time > mpz_class(UINT64_MAX_TEXT))
        throw Failure(where_of(config, "genesis_delay") +
                      ": genesis_timestamp plus genesis_delay is beyond 64 bits");
    chain.consensus_genesis_time = genesis_time.get_ui();
    chain.seconds_per_slot = uint64_of(config, "slot_duration_in_seconds");
    // write_time multiplies by 1000 for SLOT_DURATION_MS. The largest value allowed,
    // 18446744073709551, gives 18446744073709551000, still below 2^64.
    if (chain.seconds_per_slot == 0 || chain.seconds_per_slot > FAR_FUTURE_EPOCH / 1000)
        throw Failure(where_of(config, "slot_duration_in_seconds") +
                      ": must be at least 1 second, and its milliseconds fit in 64 bits");
    chain.deposit_chain_id = uint64_of(config, "chain_id");
    chain.deposit_contract_address = address_of(config, "deposit_contract_address");
    // Optional, and 0 when absent, the default of mpz_class. It has no 64-bit limit because real
    // total difficulties exceed one.
    if (config.is_set("terminal_total_difficulty")) {
        chain.terminal_total_difficulty =
            config::integer_conversion(config.need("terminal_total_difficulty"),
                                       where_of(config, "terminal_total_difficulty"));
        if (chain.terminal_total_difficulty < 0)
            throw Failure(where_of(config, "terminal_total_difficulty") + ": must not be negative");
    }
    read_forks(network, chain);
    read_blob_limits(network, chain);
    // These two need the whole schedule, so they follow read_forks and read_blob_limits, which
    // have already refused unusable single epochs.
    network::refuse_out_of_order(network.scheduled_times());
    network.refuse_shared_bpo_epochs();
    return chain;
}

}  // namespace vardel::beacon
