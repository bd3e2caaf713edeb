// The chain config read from a generator configuration, and config.yaml as written: the whole
// text of one devnet, the preset's values, derived fork versions and the refusals.
#include "beacon/chain_config.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/failure_of.hpp"

namespace vardel::beacon {
namespace {

// Every test here starts from this one network description, changes single keys as text, and sends
// the result through parsing, network building and config reading before checking the outcome. The
// outcome is either the written config text, a field of the chain config, or the message of a
// refusal. Refusal messages carry the line and column of the offending value, so the order of
// these lines is part of what the tests expect: a line inserted in the middle moves the positions
// in the messages about the keys below it.
constexpr const char* DEVNET = R"(chain_id: 3151908
deposit_contract_address: "0x4242424242424242424242424242424242424242"
genesis_timestamp: 1735689600
genesis_delay: 60
preset_base: mainnet
slot_duration_in_seconds: 12
number_of_validators: 64
genesis_fork_version: "0x10000038"
terminal_total_difficulty: 0
capella_fork_epoch: 0
deneb_fork_epoch: 0
electra_fork_epoch: 0
fulu_fork_epoch: 10
bpo1_fork_epoch: 20
bpo2_fork_epoch: 30
max_blobs_per_block_cancun: 6
max_blobs_per_block_prague: 9
max_blobs_per_block_bpo1: 12
max_blobs_per_block_bpo2: 15
)";

ChainConfig chain_of(const std::string& yaml) {
    // The document is named test.yaml here, which is where the prefix of the expected refusal
    // messages comes from. A refusal may come from any of the three steps, and the tests do not
    // tell them apart.
    return read_chain_config(custom_network(config::Document::parse(yaml, "test.yaml")));
}

/// `yaml` with the first line that begins with `key` replaced by `line` (removed when `line` is
/// empty), or `line` added when no line does.
std::string edited(const std::string& yaml, const std::string& key, const std::string& line) {
    std::istringstream in(yaml);
    std::string out;
    bool replaced = false;
    for (std::string current; std::getline(in, current);) {
        // The colon makes the match cover the whole key, and position 0 keeps it to the start of a
        // line: bpo1_fork_epoch cannot hit max_blobs_per_block_bpo1. Once one line is replaced,
        // later matches are copied unchanged.
        if (!replaced && current.rfind(key + ":", 0) == 0) {
            replaced = true;
            if (!line.empty()) out += line + "\n";
        } else {
            out += current + "\n";
        }
    }
    // A new line lands at the end, so it gets the next free line number. Each copied line was
    // given its newline back, so the addition never runs into the previous line. Removing a key
    // that is not there adds a blank line.
    if (!replaced) out += line + "\n";
    return out;
}

std::string devnet_with(const std::string& key, const std::string& line) {
    return edited(DEVNET, key, line);
}

std::string file_text(const std::string& path) {
    // Binary mode keeps line endings as they are on disk, so the comparison is byte for byte. A
    // file that cannot be opened yields an empty string, and the test then fails on the comparison
    // instead of on the opening.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ChainConfig, DevnetConfigText) {
    EXPECT_EQ(chain_config_text(chain_of(DEVNET)),
              file_text(VARDEL_SOURCE_DIR "/tests/beacon/devnet_config.yaml"));
}

TEST(ChainConfig, MinimalPresetValuesAndNoBlobSchedule) {
    // Both BPO epochs are removed, yet the max_blobs_per_block_bpo lines stay: a blob maximum
    // without a fork epoch must not produce a schedule entry.
    std::string yaml = devnet_with("preset_base", "preset_base: minimal");
    yaml = edited(yaml, "bpo2_fork_epoch", "");
    yaml = edited(yaml, "bpo1_fork_epoch", "");
    const std::string text = chain_config_text(chain_of(yaml));
    // Each expected piece ends in a newline, so the value must end there too: 64 would not be
    // found in a line that says 640.
    for (const char* line :
         {"PRESET_BASE: 'minimal'\n", "SHARD_COMMITTEE_PERIOD: 64\n", "ETH1_FOLLOW_DISTANCE: 16\n",
          "CHURN_LIMIT_QUOTIENT: 32\n", "MIN_PER_EPOCH_CHURN_LIMIT_ELECTRA: 64000000000\n",
          "BLOB_SCHEDULE: []\n", "MIN_EPOCHS_FOR_BLOCK_REQUESTS: 272\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(chain_of(yaml).slots_per_epoch(), 8U);
}

TEST(ChainConfig, RequestLimitsFollowTheConfiguredBlobMaxima) {
    std::string yaml = devnet_with("max_blobs_per_block_cancun", "max_blobs_per_block_cancun: 8");
    yaml = edited(yaml, "max_blobs_per_block_prague", "max_blobs_per_block_prague: 15");
    const std::string text = chain_config_text(chain_of(yaml));
    // MAX_REQUEST_BLOCKS_DENEB (128) times each maximum.
    for (const char* line :
         {"MAX_BLOBS_PER_BLOCK: 8\nMAX_REQUEST_BLOB_SIDECARS: 1024\n",
          "MAX_BLOBS_PER_BLOCK_ELECTRA: 15\nMAX_REQUEST_BLOB_SIDECARS_ELECTRA: 1920\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(ChainConfig, ForkVersionsConfiguredOrDerivedFromTheGenesisVersion) {
    // The version is written without quotes here and with quotes in DEVNET, so both spellings are
    // covered. Only Electra gets a version of its own; the others keep the last three bytes of the
    // genesis version and differ in the first, 0x20 for fork 1 up to 0x90 for fork 8.
    std::string yaml = devnet_with("genesis_fork_version", "genesis_fork_version: 0x00000001");
    yaml = edited(yaml, "electra_fork_version", "electra_fork_version: \"0xABCDEF01\"");
    const ChainConfig chain = chain_of(yaml);
    const std::array<const char*, FORK_COUNT> expected = {"0x00000001", "0x20000001", "0x30000001",
                                                          "0x40000001", "0x50000001", "0xabcdef01",
                                                          "0x70000001", "0x80000001", "0x90000001"};
    for (std::size_t fork = 0; fork < FORK_COUNT; ++fork) {
        std::string text = "0x";
        // Each byte becomes two lowercase digits, high half first, so the configured 0xABCDEF01 is
        // compared as 0xabcdef01.
        for (const std::uint8_t byte : chain.fork_versions[fork]) {
            text += "0123456789abcdef"[byte >> 4];
            text += "0123456789abcdef"[byte & 15];
        }
        EXPECT_EQ(text, expected[fork]) << "fork " << fork;
    }
}

// The common tail of the messages about fork order. It is a std::string so that the literals in
// front of it can be joined with +.
const std::string ORDER_RULE =
    ": the execution clients require fork times in the order shanghai, cancun, prague, osaka, "
    "bpo1 to bpo5, amsterdam, equal times allowed";

TEST(ChainConfig, GenesisForkAndTime) {
    // Capella, Deneb and Electra are all at epoch 0 and Fulu is at 10, so the genesis fork is the
    // latest one at epoch 0. Genesis time is the timestamp plus the delay: 1735689600 + 60.
    EXPECT_EQ(chain_of(DEVNET).genesis_fork(), Fork::electra);
    EXPECT_EQ(chain_of(DEVNET).genesis_time(), 1735689660U);
    EXPECT_EQ(chain_of(devnet_with("fulu_fork_epoch", "fulu_fork_epoch: 0")).genesis_fork(),
              Fork::fulu);
    // The later forks go together, because a fork may not be set while the one before it is
    // absent. A fork without an epoch then reads as FAR_FUTURE_EPOCH.
    std::string capella_only = DEVNET;
    for (const char* key : {"deneb_fork_epoch", "electra_fork_epoch", "fulu_fork_epoch",
                            "bpo1_fork_epoch", "bpo2_fork_epoch"})
        capella_only = edited(capella_only, key, "");
    const ChainConfig capella = chain_of(capella_only);
    EXPECT_EQ(capella.genesis_fork(), Fork::capella);
    EXPECT_EQ(capella.fork_epochs[static_cast<std::size_t>(Fork::deneb)], FAR_FUTURE_EPOCH);

    // Gloas at genesis: every fork before it at 0, and a BPO fork at most at 0 too (BPO forks
    // have epochs of their own and come before Amsterdam).
    std::string gloas = edited(edited(DEVNET, "fulu_fork_epoch", "fulu_fork_epoch: 0"),
                               "bpo1_fork_epoch", "bpo1_fork_epoch: 0");
    gloas = edited(edited(gloas, "bpo2_fork_epoch", ""), "gloas_fork_epoch", "gloas_fork_epoch: 0");
    const ChainConfig at_gloas = chain_of(gloas);
    EXPECT_EQ(at_gloas.genesis_fork(), Fork::gloas);
    EXPECT_EQ(at_gloas.fork_epochs[static_cast<std::size_t>(Fork::heze)], FAR_FUTURE_EPOCH);
    // A second BPO fork has to come after the first, so after Gloas: refused.
    const std::string late_bpo =
        test::failure_of([&] { chain_of(edited(gloas, "bpo2_fork_epoch", "bpo2_fork_epoch: 1")); });
    EXPECT_EQ(late_bpo,
              "test.yaml:19:19: gloas_fork_epoch: amsterdam at 0 would come before bpo2 at "
              "1735690044 (test.yaml:20:18: bpo2_fork_epoch)" +
                  ORDER_RULE);
}

TEST(ChainConfig, RefusalsNameTheKey) {
    struct Case {
        const char* key;
        const char* line;
        std::string message;
    };
    // The times in the order messages are genesis time plus epochs of 32 slots of 12 seconds, 384
    // seconds each. Electra at epoch 11 is 1735689660 + 4224 = 1735693884, which is past Fulu at
    // epoch 10, 1735693500. A missing key has no position, so its message names only the file.
    const Case cases[] = {
        {"preset_base", "preset_base: gnosis",
         "test.yaml:5:14: preset_base: vardel-beacon knows the presets mainnet and minimal, not "
         "\"gnosis\""},
        {"genesis_fork_version", "genesis_fork_version: \"0x100000\"",
         "test.yaml:8:23: genesis_fork_version: a fork version is four bytes, written 0x and 8 hex "
         "digits, not \"0x100000\""},
        {"genesis_fork_version", "genesis_fork_version: 0x1000000038",
         "test.yaml:8:23: genesis_fork_version: a fork version is four bytes, written 0x and 8 hex "
         "digits, not 0x1000000038"},
        {"number_of_validators", "number_of_validators: 0",
         "test.yaml:7:23: number_of_validators: must be between 1 and 4194304, not 0"},
        {"number_of_validators", "number_of_validators: 4194305",
         "test.yaml:7:23: number_of_validators: must be between 1 and 4194304, not 4194305"},
        {"number_of_validators", "", "test.yaml: missing key number_of_validators"},
        {"deposit_contract_address", "deposit_contract_address: 0x4242",
         "test.yaml:2:27: deposit_contract_address: must be an address in quotes, 0x and 40 hex "
         "digits, not 0x4242"},
        {"capella_fork_epoch", "capella_fork_epoch: 1",
         "test.yaml:10:21: capella_fork_epoch: vardel-beacon builds genesis states of Capella and "
         "later forks, so capella_fork_epoch must be 0"},
        {"electra_fork_epoch", "electra_fork_epoch: 11",
         "test.yaml:13:18: fulu_fork_epoch: osaka at 1735693500 would come before prague at "
         "1735693884 (test.yaml:12:21: electra_fork_epoch)" +
             ORDER_RULE},
        {"deneb_fork_epoch", "",
         "test.yaml:11:21: electra_fork_epoch: set deneb_fork_epoch too: a fork follows the one "
         "before it"},
        {"bpo2_fork_epoch", "bpo2_fork_epoch: 19",
         "test.yaml:15:18: bpo2_fork_epoch: bpo2 at 1735696956 would come before bpo1 at "
         "1735697340 (test.yaml:14:18: bpo1_fork_epoch)" +
             ORDER_RULE},
        {"genesis_delay", "genesis_delay: 18446744073709551615",
         "test.yaml:4:16: genesis_delay: genesis_timestamp plus genesis_delay is beyond 64 bits"},
        {"genesis_timestamp", "genesis_timestamp: -1",
         "test.yaml:3:20: genesis_timestamp: must be between 0 and 18446744073709551615, not -1"},
    };
    // Each case edits a fresh copy of DEVNET, so no case sees the change of another. The edited
    // line is printed on failure because several cases share a key.
    for (const auto& c : cases)
        EXPECT_EQ(test::failure_of([&] { chain_of(devnet_with(c.key, c.line)); }), c.message)
            << c.line;
}

}  // namespace
}  // namespace vardel::beacon
