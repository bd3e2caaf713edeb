// The consensus files as vardel-hash reads them: every BeaconState variant found by its layout
// and read back, cut or damaged bytes refused in one line, text never taken for a state, a
// chain config in the forms clients publish, and the fork moments the two layers must share.
#include "hash/consensus_files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/consensus/state.hpp"
#include "core/failure.hpp"
#include "hash/cross_layer.hpp"

namespace vardel::hash {
namespace {

using consensus::BeaconState;
using consensus::BeaconStateType;
using consensus::FAR_FUTURE_EPOCH;
using consensus::Shape;

/// An empty state of `shape` with a few values set, so that reading it back tells them apart.
BeaconState marked_state(const Shape& shape, std::size_t validators) {
    BeaconState state = consensus::empty_state(shape, validators);
    state.genesis_time = 1'700'000'030;
    state.genesis_validators_root[0] = 0x9a;
    state.fork.current_version = {0x70, 0, 0, 0x38};
    if (shape.from(ConsensusFork::gloas)) state.latest_block_hash[31] = 0x42;
    state.latest_execution_payload_header.block_hash[31] = 0x42;
    state.latest_execution_payload_header.extra_data = {1, 2, 3};
    return state;
}

std::vector<std::uint8_t> bytes_of(const Shape& shape, const BeaconState& state) {
    return ssz::serialize(BeaconStateType{shape}, state);
}

std::string failure_of(std::span<const std::uint8_t> bytes) {
    try {
        read_state(bytes, "x.ssz");
    } catch (const Failure& failure) {
        return failure.what();
    }
    return {};
}

TEST(ConsensusState, EveryVariantIsFoundByItsLayoutAndReadBack) {
    for (const ConsensusFork fork : STATE_FORKS) {
        for (const Preset preset : {Preset::mainnet, Preset::minimal}) {
            const Shape shape = consensus::shape_of(fork, preset);
            const BeaconState state = marked_state(shape, 3);
            const std::vector<std::uint8_t> bytes = bytes_of(shape, state);
            SCOPED_TRACE(std::string(consensus_fork_name(fork)) + " " +
                         std::string(preset_name(preset)));
            ASSERT_TRUE(has_state_layout(bytes));
            const ConsensusState read = read_state(bytes, "x.ssz");
            EXPECT_EQ(read.fork, fork);
            EXPECT_EQ(read.preset, preset);
            EXPECT_EQ(read.genesis_time, state.genesis_time);
            EXPECT_EQ(read.genesis_validators_root, state.genesis_validators_root);
            EXPECT_EQ(read.current_version, state.fork.current_version);
            EXPECT_EQ(read.validator_count, 3U);
            EXPECT_EQ(read.block_hash, shape.from(ConsensusFork::gloas)
                                           ? state.latest_block_hash
                                           : state.latest_execution_payload_header.block_hash);
            EXPECT_EQ(read.state_root, ssz::hash_tree_root(BeaconStateType{shape}, state));
        }
    }
}

TEST(ConsensusState, CutOrDamagedBytesAreRefusedInOneLineNamingTheFile) {
    const Shape shape = consensus::shape_of(ConsensusFork::fulu, Preset::minimal);
    const std::vector<std::uint8_t> bytes = bytes_of(shape, marked_state(shape, 2));
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        const std::span cut(bytes.data(), size);
        if (!has_state_layout(cut)) continue;
        const std::string message = failure_of(cut);
        ASSERT_TRUE(
            message.starts_with("x.ssz: has the layout of a fulu BeaconState of the "
                                "minimal preset, but not a valid SSZ"))
            << size << ": " << message;
        ASSERT_EQ(message.find('\n'), std::string::npos);
    }
    // Any byte set to 0xff: read, or refused in one line; never a crash.
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::vector<std::uint8_t> damaged = bytes;
        damaged[at] = 0xff;
        if (!has_state_layout(damaged)) continue;
        const std::string message = failure_of(damaged);
        ASSERT_EQ(message.find('\n'), std::string::npos) << at;
        if (!message.empty()) {
            ASSERT_TRUE(message.starts_with("x.ssz: ")) << message;
        }
    }
}

TEST(ConsensusState, NoTextHasAStateLayout) {
    const Shape mainnet = consensus::shape_of(ConsensusFork::electra, Preset::mainnet);
    const std::size_t large = bytes_of(mainnet, marked_state(mainnet, 0)).size();
    for (const char fill : {' ', '0', '\0', '\xff'}) {
        std::string text(large + 2, fill);
        text.front() = '{';
        text.back() = '}';
        EXPECT_FALSE(has_state_layout(
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
    }
    EXPECT_EQ(failure_of({}), "x.ssz: is no BeaconState of Capella to Gloas, in either preset");
}

// The forms of consensus-specs' configs/ and the clients' published files: quoted and plain
// values, comments, far-future epochs, BLOB_SCHEDULE in any order.
constexpr std::string_view PUBLISHED_FORM = R"(# Extends the mainnet preset
PRESET_BASE: 'mainnet'
CONFIG_NAME: 'mainnet'
GENESIS_FORK_VERSION: 0x00000000
ALTAIR_FORK_VERSION: 0x01000000
ALTAIR_FORK_EPOCH: 74240
BELLATRIX_FORK_VERSION: 0x02000000
BELLATRIX_FORK_EPOCH: 144896
CAPELLA_FORK_VERSION: 0x03000000
CAPELLA_FORK_EPOCH: 194048
DENEB_FORK_VERSION: 0x04000000
DENEB_FORK_EPOCH: 269568
ELECTRA_FORK_VERSION: 0x05000000
ELECTRA_FORK_EPOCH: 364032
FULU_FORK_VERSION: 0x06000000
FULU_FORK_EPOCH: 411392
GLOAS_FORK_VERSION: 0x07000000
GLOAS_FORK_EPOCH: 18446744073709551615
SECONDS_PER_SLOT: 12
SLOT_DURATION_MS: 12000
MAX_BLOBS_PER_BLOCK: 6
MAX_BLOBS_PER_BLOCK_ELECTRA: 9
BLOB_SCHEDULE:
  - EPOCH: 419072  # a comment
    MAX_BLOBS_PER_BLOCK: 21
  - EPOCH: 412672
    MAX_BLOBS_PER_BLOCK: 15
)";

TEST(ConsensusConfig, ReadsThePublishedForm) {
    const ConsensusConfig config = read_consensus_config(PUBLISHED_FORM, "config.yaml");
    EXPECT_EQ(config.preset, Preset::mainnet);
    EXPECT_EQ(config.seconds_per_slot, 12U);
    EXPECT_EQ(config.epoch_of(ConsensusFork::fulu), 411392U);
    EXPECT_FALSE(config.is_scheduled(ConsensusFork::gloas));
    EXPECT_FALSE(config.is_scheduled(ConsensusFork::heze));
    EXPECT_EQ(config.fork_versions[static_cast<std::size_t>(ConsensusFork::electra)],
              (consensus::Version{5, 0, 0, 0}));
    EXPECT_EQ(config.genesis_fork(), ConsensusFork::phase0);
    ASSERT_EQ(config.blob_schedule.size(), 2U);
    EXPECT_EQ(config.blob_schedule[0].epoch, 412672U);

    // Deneb's, Electra's, and from Fulu on the last entry reached, Electra's before the first.
    const std::pair<std::uint64_t, std::optional<std::uint64_t>> maxima[] = {
        {269567, std::nullopt}, {269568, 6},  {364032, 9},           {411392, 9}, {412671, 9},
        {412672, 15},           {419072, 21}, {FAR_FUTURE_EPOCH, 21}};
    for (const auto& [epoch, max] : maxima)
        EXPECT_EQ(config.max_blobs_at(epoch), max) << epoch;
}

TEST(ConsensusConfig, RefusesWhatNoClientReads) {
    const std::pair<std::string, std::string> cases[] = {
        {"PRESET_BASE: mainnet\n", "c.yaml: has no SECONDS_PER_SLOT or SLOT_DURATION_MS"},
        {"PRESET_BASE: mainnet\nSECONDS_PER_SLOT: 0\n",
         "c.yaml:2:19: SECONDS_PER_SLOT: must not be 0, not 0"},
        {"PRESET_BASE: mainnet\nSECONDS_PER_SLOT: 12\nSLOT_DURATION_MS: 6000\n",
         "c.yaml:3:19: SLOT_DURATION_MS: must be SECONDS_PER_SLOT 12 in milliseconds, not 6000"},
        {"PRESET_BASE: mainnet\nSECONDS_PER_SLOT: 12\n",
         "c.yaml: has no GENESIS_FORK_VERSION, the genesis fork version"},
        {"PRESET_BASE: mainnet\nSECONDS_PER_SLOT: 12\nGENESIS_FORK_VERSION: 0x00000000\n"
         "DENEB_FORK_EPOCH: 0\n",
         "c.yaml: has no DENEB_FORK_VERSION, which DENEB_FORK_EPOCH needs"},
        {"PRESET_BASE: mainnet\nSECONDS_PER_SLOT: 12\nGENESIS_FORK_VERSION: 0x00000000\n"
         "DENEB_FORK_EPOCH: 0\nDENEB_FORK_VERSION: 0x04000000\n",
         "c.yaml: has no MAX_BLOBS_PER_BLOCK, which Deneb needs"},
        {"PRESET_BASE: mainnet\nSECONDS_PER_SLOT: 12\nGENESIS_FORK_VERSION: 0x00000000\n"
         "ALTAIR_FORK_EPOCH: 18446744073709551616\n",
         "c.yaml:4:20: ALTAIR_FORK_EPOCH: must be a decimal integer of at most 64 bits, not "
         "18446744073709551616"},
        {"PRESET_BASE: mainnet\nSECONDS_PER_SLOT: 12\nGENESIS_FORK_VERSION: 0x00000000\n"
         "BLOB_SCHEDULE:\n  - EPOCH: 5\n    MAX_BLOBS_PER_BLOCK: 9\n  - EPOCH: 5\n"
         "    MAX_BLOBS_PER_BLOCK: 12\n",
         "c.yaml:5:3: BLOB_SCHEDULE: two entries at epoch 5"},
        {"PRESET_BASE: [mainnet]\n", "c.yaml:1:14: PRESET_BASE: must be one value, not a sequence"},
    };
    for (const auto& [text, message] : cases) {
        try {
            read_consensus_config(text, "c.yaml");
            ADD_FAILURE() << "accepted: " << text;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.what(), message);
        }
    }
}

/// A chain at genesis 1000 with 8 slots of 6 s an epoch (48 s), Capella at `capella_epoch`,
/// against an execution file whose Shanghai is at `shanghai_time`.
std::optional<std::string> shanghai_against(std::uint64_t capella_epoch,
                                            std::optional<long> shanghai_time) {
    ConsensusSide side;
    ConsensusState state;
    state.fork = capella_epoch == 0 ? ConsensusFork::capella : ConsensusFork::bellatrix;
    state.preset = Preset::minimal;
    state.genesis_time = 1000;
    ConsensusConfig config;
    config.preset = Preset::minimal;
    config.seconds_per_slot = 6;
    config.fork_epochs.fill(FAR_FUTURE_EPOCH);
    config.fork_epochs[static_cast<std::size_t>(ConsensusFork::altair)] = 0;
    config.fork_epochs[static_cast<std::size_t>(ConsensusFork::bellatrix)] = 0;
    config.fork_epochs[static_cast<std::size_t>(ConsensusFork::capella)] = capella_epoch;
    side.state.emplace("s.ssz", state);
    side.config.emplace("c.yaml", config);
    Genesis execution;
    if (shanghai_time)
        execution.schedule.at[static_cast<std::size_t>(Fork::shanghai)] = mpz_class(*shanghai_time);
    return side.first_difference(&execution, "g.json");
}

TEST(CrossLayer, AForkAtEpochZeroIsAnyTimeUpToGenesisAndALaterOneItsExactTime) {
    EXPECT_EQ(shanghai_against(0, 0), std::nullopt);
    EXPECT_EQ(shanghai_against(0, 1000), std::nullopt);
    EXPECT_EQ(shanghai_against(0, 1001),
              "c.yaml differs from g.json: shanghai at genesis 1000 (CAPELLA_FORK_EPOCH 0) in "
              "c.yaml, at 1001 in g.json");
    EXPECT_EQ(shanghai_against(2, 1096), std::nullopt);
    EXPECT_EQ(shanghai_against(2, 1095),
              "c.yaml differs from g.json: shanghai at 1096 (CAPELLA_FORK_EPOCH 2) in c.yaml, at "
              "1095 in g.json");
    EXPECT_EQ(shanghai_against(2, std::nullopt),
              "c.yaml differs from g.json: shanghai at 1096 (CAPELLA_FORK_EPOCH 2) in c.yaml, not "
              "active in g.json");
    EXPECT_EQ(shanghai_against(FAR_FUTURE_EPOCH, 5000),
              "c.yaml differs from g.json: shanghai not active in c.yaml, at 5000 in g.json");
    EXPECT_EQ(shanghai_against(FAR_FUTURE_EPOCH, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace vardel::hash
