/*
 * Writes a ChainConfig out as the text of config.yaml. chain_config_text creates one ConfigText
 * and hands it to the write_ functions in turn; each appends its section, so the order of the
 * calls is the order of the file. A value comes from the ChainConfig, from the choice between
 * mainnet's and minimal's number, or from a constant that is the same for both. Nothing is
 * validated here: the ranges are those read_chain_config has enforced.
 */
#include <algorithm>
#include <bit>
#include <string>

#include "beacon/chain_config.hpp"
#include "core/text/ascii.hpp"
#include "core/text/hex.hpp"

namespace vardel::beacon {
namespace {

/// config.yaml as it is written: one "KEY: value" line after another, sections headed by a
/// comment as in ethereum/consensus-specs configs/.
class ConfigText {
public:
    // Any preset other than mainnet is written with minimal's values.
    explicit ConfigText(Preset preset) : mainnet_(preset == Preset::mainnet) {}

    // The leading newline leaves a blank line between sections, so callers add none.
    void section(const char* title) {
        text_ += "\n# ";
        text_ += title;
        text_ += "\n# ---------------------------------------------------------------\n";
    }
    // The value goes out as given, with no quoting or escaping: a caller that wants quotes puts
    // them in the value, as PRESET_BASE does.
    void line(const std::string& key, const std::string& value) {
        text_ += key;
        text_ += ": ";
        text_ += value;
        text_ += '\n';
    }
    // Numbers are written in decimal. A value that must appear in hex has to be passed as text.
    void line(const std::string& key, std::uint64_t value) { line(key, std::to_string(value)); }
    /// A value that is the preset's: mainnet's or minimal's.
    void preset_line(const std::string& key, std::uint64_t mainnet, std::uint64_t minimal) {
        line(key, mainnet_ ? mainnet : minimal);
    }
    // Adds no newline. It exists for the nested lines of the blob schedule, which line() cannot
    // indent.
    void raw(const std::string& text) { text_ += text; }
    // Moves the text out, so it must be the last call on the object.
    std::string take() { return std::move(text_); }

private:
    bool mainnet_;
    std::string text_;
};

// Values written once and read again by the keys derived from them.
constexpr std::uint64_t MIN_VALIDATOR_WITHDRAWABILITY_DELAY = 256;
// Factor of the request limits below: with the default blob limits of 6 and 9 they are 128 * 6 =
// 768 and 128 * 9 = 1152 sidecars, and for columns 128 * 128 = 16384.
constexpr std::uint64_t MAX_REQUEST_BLOCKS_DENEB = 128;
/// The Fulu preset's column count (presets/*/fulu.yaml, the same in both).
constexpr std::uint64_t NUMBER_OF_COLUMNS = 128;
// The prefix bits come from bit_width(64 - 1) = 6, plus the 0 extra bits. Without the subtraction
// an exact power of two would come out one too high: bit_width(64) is 7.
constexpr std::uint64_t ATTESTATION_SUBNET_COUNT = 64;
constexpr std::uint64_t ATTESTATION_SUBNET_EXTRA_BITS = 0;

// Shared by CHURN_LIMIT_QUOTIENT and MIN_EPOCHS_FOR_BLOCK_REQUESTS, so that the two agree. The
// second is 256 + 65536 / 2 = 33024 for mainnet and 256 + 32 / 2 = 272 for minimal.
std::uint64_t churn_limit_quotient(Preset preset) {
    return preset == Preset::mainnet ? 65536 : 32;
}

std::string version_text(const Version& version) {
    return hex_text(version);
}

void write_forks(ConfigText& out, const ChainConfig& chain) {
    out.section("Forking");
    // Starts at 1 because the genesis version belongs to the Genesis section and has no epoch key.
    for (std::size_t fork = 1; fork < FORK_COUNT; ++fork) {
        std::string name(names_of(static_cast<Fork>(fork)).consensus);
        // The keys are the consensus names in upper case: "capella" gives CAPELLA_FORK_VERSION and
        // CAPELLA_FORK_EPOCH.
        std::transform(name.begin(), name.end(), name.begin(), to_upper);
        out.line(name + "_FORK_VERSION", version_text(chain.fork_versions[fork]));
        // A fork that is not scheduled is written too, with FAR_FUTURE_EPOCH, so a client does not
        // fall back on an epoch of its own.
        out.line(name + "_FORK_EPOCH", chain.fork_epochs[fork]);
    }
}

void write_time(ConfigText& out, const ChainConfig& chain) {
    out.section("Time parameters");
    // Clients read the slot duration from either key while they move to milliseconds.
    out.line("SECONDS_PER_SLOT", chain.seconds_per_slot);
    // Cannot wrap, as read_chain_config bounds the seconds. A slot of 12 seconds gives 12000.
    out.line("SLOT_DURATION_MS", chain.seconds_per_slot * 1000);
    out.line("SECONDS_PER_ETH1_BLOCK", 14);
    out.line("MIN_VALIDATOR_WITHDRAWABILITY_DELAY", MIN_VALIDATOR_WITHDRAWABILITY_DELAY);
    out.preset_line("SHARD_COMMITTEE_PERIOD", 256, 64);
    out.preset_line("ETH1_FOLLOW_DISTANCE", 2048, 16);
    // The BPS values are basis points of a slot, so they hold for any configured slot duration:
    // 3333 of a 12000 ms slot is 3999 ms.
    out.line("PROPOSER_REORG_CUTOFF_BPS", 1667);
    out.line("ATTESTATION_DUE_BPS", 3333);
    out.line("AGGREGATE_DUE_BPS", 6667);
    out.line("SYNC_MESSAGE_DUE_BPS", 3333);
    out.line("CONTRIBUTION_DUE_BPS", 6667);
    out.preset_line("MIN_BUILDER_WITHDRAWABILITY_DELAY", 64, 2);
    out.line("ATTESTATION_DUE_BPS_GLOAS", 2500);
    out.line("AGGREGATE_DUE_BPS_GLOAS", 5000);
    out.line("SYNC_MESSAGE_DUE_BPS_GLOAS", 2500);
    out.line("CONTRIBUTION_DUE_BPS_GLOAS", 5000);
    out.line("PAYLOAD_DUE_BPS", 5000);
    out.line("PAYLOAD_ATTESTATION_DUE_BPS", 7500);
    out.line("INCLUSION_LIST_DUE_BPS", 6667);
}

void write_validator_cycle(ConfigText& out, const ChainConfig& chain) {
    out.section("Validator cycle");
    out.line("INACTIVITY_SCORE_BIAS", 4);
    out.line("INACTIVITY_SCORE_RECOVERY_RATE", 16);
    // Balances and balance churn limits are in Gwei: this is 16 ETH.
    out.line("EJECTION_BALANCE", 16'000'000'000);
    out.preset_line("MIN_PER_EPOCH_CHURN_LIMIT", 4, 2);
    out.line("CHURN_LIMIT_QUOTIENT", churn_limit_quotient(chain.preset));
    out.preset_line("MAX_PER_EPOCH_ACTIVATION_CHURN_LIMIT", 8, 4);
    out.preset_line("MIN_PER_EPOCH_CHURN_LIMIT_ELECTRA", 128'000'000'000, 64'000'000'000);
    out.preset_line("MAX_PER_EPOCH_ACTIVATION_EXIT_CHURN_LIMIT", 256'000'000'000, 128'000'000'000);
    out.preset_line("CHURN_LIMIT_QUOTIENT_GLOAS", 32768, 16);
    out.preset_line("CONSOLIDATION_CHURN_LIMIT_QUOTIENT", 65536, 32);
    out.preset_line("MAX_PER_EPOCH_ACTIVATION_CHURN_LIMIT_GLOAS", 256'000'000'000, 128'000'000'000);

    out.section("Fork choice");
    out.line("PROPOSER_SCORE_BOOST", 40);
    out.line("REORG_HEAD_WEIGHT_THRESHOLD", 20);
    out.line("REORG_PARENT_WEIGHT_THRESHOLD", 160);
    out.line("REORG_MAX_EPOCHS_SINCE_FINALIZATION", 2);
}

void write_networking(ConfigText& out, const ChainConfig& chain) {
    out.section("Networking");
    out.line("MAX_PAYLOAD_SIZE", 10'485'760);
    out.line("MAX_REQUEST_BLOCKS", 1024);
    out.line("EPOCHS_PER_SUBNET_SUBSCRIPTION", 256);
    // The keys derived from others (as the consensus specs' compute_* helpers derive them) are
    // written too: clients that read them would otherwise take their preset's values, which
    // differ where the configured blob maxima do.
    out.line("MIN_EPOCHS_FOR_BLOCK_REQUESTS",
             MIN_VALIDATOR_WITHDRAWABILITY_DELAY + churn_limit_quotient(chain.preset) / 2);
    out.line("ATTESTATION_PROPAGATION_SLOT_RANGE", 32);
    out.line("MAXIMUM_GOSSIP_CLOCK_DISPARITY", 500);
    // Passed as text to keep the four bytes visible; as a number, 0x01000000 would be written
    // 16777216.
    out.line("MESSAGE_DOMAIN_INVALID_SNAPPY", "0x00000000");
    out.line("MESSAGE_DOMAIN_VALID_SNAPPY", "0x01000000");
    out.line("SUBNETS_PER_NODE", 2);
    out.line("ATTESTATION_SUBNET_COUNT", ATTESTATION_SUBNET_COUNT);
    out.line("ATTESTATION_SUBNET_EXTRA_BITS", ATTESTATION_SUBNET_EXTRA_BITS);
    // ceillog2(ATTESTATION_SUBNET_COUNT) + ATTESTATION_SUBNET_EXTRA_BITS
    out.line("ATTESTATION_SUBNET_PREFIX_BITS",
             std::bit_width(ATTESTATION_SUBNET_COUNT - 1) + ATTESTATION_SUBNET_EXTRA_BITS);
    out.line("MAX_REQUEST_BLOCKS_DENEB", MAX_REQUEST_BLOCKS_DENEB);
    out.line("MIN_EPOCHS_FOR_BLOB_SIDECARS_REQUESTS", 4096);
    // One blob sidecar subnet per blob, as mainnet's configuration has it.
    out.line("BLOB_SIDECAR_SUBNET_COUNT", chain.max_blobs_per_block_deneb);
    // Equal to the subnet count above by construction, since both come from the same field; the
    // Electra pair below works the same way.
    out.line("MAX_BLOBS_PER_BLOCK", chain.max_blobs_per_block_deneb);
    out.line("MAX_REQUEST_BLOB_SIDECARS",
             MAX_REQUEST_BLOCKS_DENEB * chain.max_blobs_per_block_deneb);
    out.line("BLOB_SIDECAR_SUBNET_COUNT_ELECTRA", chain.max_blobs_per_block_electra);
    out.line("MAX_BLOBS_PER_BLOCK_ELECTRA", chain.max_blobs_per_block_electra);
    out.line("MAX_REQUEST_BLOB_SIDECARS_ELECTRA",
             MAX_REQUEST_BLOCKS_DENEB * chain.max_blobs_per_block_electra);
    out.line("NUMBER_OF_CUSTODY_GROUPS", 128);
    out.line("DATA_COLUMN_SIDECAR_SUBNET_COUNT", 128);
    out.line("MAX_REQUEST_DATA_COLUMN_SIDECARS", MAX_REQUEST_BLOCKS_DENEB * NUMBER_OF_COLUMNS);
    out.line("SAMPLES_PER_SLOT", 8);
    out.line("CUSTODY_REQUIREMENT", 4);
    out.line("VALIDATOR_CUSTODY_REQUIREMENT", 8);
    out.line("BALANCE_PER_ADDITIONAL_CUSTODY_GROUP", 32'000'000'000);
    out.line("MIN_EPOCHS_FOR_DATA_COLUMN_SIDECARS_REQUESTS", 4096);
    out.line("MAX_REQUEST_PAYLOADS", 128);
    out.line("MAX_REQUEST_INCLUSION_LIST", 16);
    out.line("MIN_SLOTS_FOR_INCLUSION_LISTS_REQUESTS", 1);
    out.line("MAX_TRANSACTIONS_BYTES_PER_INCLUSION_LIST", 8192);
}

void write_blob_schedule(ConfigText& out, const ChainConfig& chain) {
    out.section("Blob Scheduling");
    // An empty list must be written out: a bare "BLOB_SCHEDULE:" reads as null in YAML, not as a
    // list.
    if (chain.blob_schedule.empty()) {
        out.line("BLOB_SCHEDULE", "[]");
        return;
    }
    out.raw("BLOB_SCHEDULE:\n");
    for (const auto& entry : chain.blob_schedule) {
        // The indentation carries the structure: the dash opens a list item, and the four spaces
        // of the next line align its key with EPOCH, which keeps both in one item.
        out.raw("  - EPOCH: " + std::to_string(entry.epoch) + "\n");
        out.raw("    MAX_BLOBS_PER_BLOCK: " + std::to_string(entry.max_blobs_per_block) + "\n");
    }
}

}  // namespace

std::string chain_config_text(const ChainConfig& chain) {
    ConfigText out(chain.preset);
    const bool mainnet = chain.preset == Preset::mainnet;
    out.line("PRESET_BASE", mainnet ? "'mainnet'" : "'minimal'");
    out.line("CONFIG_NAME", "'devnet'");

    out.section("Transition");
    // Written from the mpz_class in decimal, so a value beyond 64 bits keeps all its digits.
    out.line("TERMINAL_TOTAL_DIFFICULTY", chain.terminal_total_difficulty.get_str());
    out.line("TERMINAL_BLOCK_HASH", hex_text(ssz::Root{}));
    out.line("TERMINAL_BLOCK_HASH_ACTIVATION_EPOCH", FAR_FUTURE_EPOCH);

    out.section("Genesis");
    out.line("MIN_GENESIS_ACTIVE_VALIDATOR_COUNT", chain.min_genesis_active_validator_count);
    // The configured time and delay are written separately, as the format has a key for each;
    // their sum, consensus_genesis_time, is not written.
    out.line("MIN_GENESIS_TIME", chain.min_genesis_time);
    out.line("GENESIS_FORK_VERSION", version_text(chain.fork_versions[0]));
    out.line("GENESIS_DELAY", chain.genesis_delay);

    write_forks(out, chain);
    write_time(out, chain);
    write_validator_cycle(out, chain);

    out.section("Deposit contract");
    out.line("DEPOSIT_CHAIN_ID", chain.deposit_chain_id);
    // There is no separate network id in ChainConfig, so both keys carry the configured chain_id.
    out.line("DEPOSIT_NETWORK_ID", chain.deposit_chain_id);
    out.line("DEPOSIT_CONTRACT_ADDRESS", chain.deposit_contract_address);

    write_networking(out, chain);

    write_blob_schedule(out, chain);
    // This key starts at column 0, which ends the list of the blob schedule before it.
    out.line("CONFIRMATION_BYZANTINE_THRESHOLD", 25);
    return out.take();
}

}  // namespace vardel::beacon
