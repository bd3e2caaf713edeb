// Known answers from the public networks: their published fork epochs and blob values, put
// through the fork schedule, give the fork times and the blob schedule of their published files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/genesis/run.hpp"
#include "core/json/read.hpp"
#include "formats/besu/besu_format.hpp"
#include "formats/chainspec/chainspec_format.hpp"
#include "formats/geth/geth_format.hpp"
#include "test_support.hpp"

namespace vardel {
namespace {

const std::filesystem::path PUBLISHED = VARDEL_SHARED_DIR "/named-networks";

struct Network {
    const char* folder;
    const char* chain_id;
    const char* genesis;  ///< genesis_timestamp and genesis_delay
    const char* epochs[4];
    long times[4];  ///< pragueTime, osakaTime, bpo1Time, bpo2Time
};
const Network NETWORKS[] = {
    {"mainnet",
     "1",
     "genesis_timestamp: 1606824023\ngenesis_delay: 0\n",
     {"364032", "411392", "412672", "419072"},
     {1746612311, 1764798551, 1765290071, 1767747671}},
    {"hoodi",
     "560048",
     "genesis_timestamp: 1742212800\ngenesis_delay: 600\n",
     {"2048", "50688", "52480", "54016"},
     {1742999832, 1761677592, 1762365720, 1762955544}},
    {"sepolia",
     "11155111",
     "genesis_timestamp: 1655647200\ngenesis_delay: 86400\n",
     {"222464", "272640", "274176", "275712"},
     {1741159776, 1760427360, 1761017184, 1761607008}},
};
const char* const TIME_KEYS[] = {"pragueTime", "osakaTime", "bpo1Time", "bpo2Time"};

// The blob values of all three networks, as mainnet publishes them.
const std::string BLOBS =
    "preset_base: mainnet\nslot_duration_in_seconds: 12\n"
    "deposit_contract_address: \"0x00000000219ab540356cBB839Cbe05303d7705Fa\"\n"
    "el_premine: {}\nel_premine_addrs: {}\nadditional_preloaded_contracts: {}\n"
    "deneb_fork_epoch: 0\ntarget_blobs_per_block_cancun: 3\nmax_blobs_per_block_cancun: 6\n"
    "basefee_update_fraction_cancun: 3338477\n"
    "target_blobs_per_block_prague: 6\nmax_blobs_per_block_prague: 9\n"
    "basefee_update_fraction_prague: 5007716\n"
    "target_blobs_per_block_osaka: 6\nmax_blobs_per_block_osaka: 9\n"
    "basefee_update_fraction_osaka: 5007716\n"
    "target_blobs_per_block_bpo1: 10\nmax_blobs_per_block_bpo1: 15\n"
    "basefee_update_fraction_bpo1: 8346193\n"
    "target_blobs_per_block_bpo2: 14\nmax_blobs_per_block_bpo2: 21\n"
    "basefee_update_fraction_bpo2: 11684671\n";

std::string configuration(const Network& network, const std::string& chain_id) {
    return "chain_id: " + chain_id + "\n" + network.genesis + BLOBS +
           "electra_fork_epoch: " + network.epochs[0] + "\nfulu_fork_epoch: " + network.epochs[1] +
           "\nbpo1_fork_epoch: " + network.epochs[2] + "\nbpo2_fork_epoch: " + network.epochs[3] +
           "\n";
}

const json::Value& member(const json::Value& object, const char* key) {
    const json::Value* value = object.as_object().find(key);
    if (value == nullptr) throw std::runtime_error(std::string("no member ") + key);
    return *value;
}

/// A number as Nethermind reads it: a JSON integer, or text in hexadecimal after "0x".
mpz_class nethermind_number(const json::Value& value) {
    if (value.kind() == json::Kind::integer) return value.as_integer();
    return mpz_class(std::string(value.as_string().substr(2)), 16);
}

/// A chainspec blob schedule as the numbers of each entry, extra keys such as `name` left out.
std::vector<std::vector<mpz_class>> entries_of(const json::Value& schedule) {
    std::vector<std::vector<mpz_class>> entries;
    for (const json::Value& entry : schedule.as_array()) {
        std::vector<mpz_class> numbers;
        for (const char* key : {"timestamp", "target", "max", "baseFeeUpdateFraction"})
            numbers.push_back(nethermind_number(member(entry, key)));
        entries.push_back(numbers);
    }
    return entries;
}

TEST(PublishedSchedule, ForkTimesOfThePublicNetworks) {
    if (!std::filesystem::is_directory(PUBLISHED)) GTEST_SKIP() << PUBLISHED << " is absent";
    for (const Network& network : NETWORKS) {
        // The published Besu file holds the same times.
        const json::Document besu_file =
            json::read_document((PUBLISHED / network.folder / "besu_genesis.json").string());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(member(member(besu_file.root(), "config"), TIME_KEYS[i]).as_integer(),
                      network.times[i])
                << network.folder << " " << TIME_KEYS[i];
        for (const std::string& chain_id : {std::string(network.chain_id), std::string("12345")}) {
            const config::Document config = test::parse_config(configuration(network, chain_id));
            for (const FormatProfile* profile : {&besu::PROFILE, &geth::PROFILE}) {
                // Sepolia's published Geth file predates Prague: it has no blobSchedule.
                if (profile == &geth::PROFILE && chain_id == "11155111") continue;
                const json::Document out = generate_genesis(*profile, config, PUBLISHED);
                for (int i = 0; i < 4; ++i)
                    EXPECT_EQ(member(member(out.root(), "config"), TIME_KEYS[i]).as_integer(),
                              network.times[i])
                        << network.folder << " " << chain_id << " " << profile->program << " "
                        << TIME_KEYS[i];
            }
        }
    }
}

// Nethermind's published schedules of Hoodi and Sepolia are what ovalith writes for their
// settings, on the named network and on a custom one.
TEST(PublishedSchedule, ChainspecBlobScheduleOfThePublicNetworks) {
    if (!std::filesystem::is_directory(PUBLISHED)) GTEST_SKIP() << PUBLISHED << " is absent";
    for (const Network& network : NETWORKS) {
        const std::vector<mpz_class> cancun = {0, 3, 6, 3338477};
        const std::vector<std::vector<mpz_class>> expected = {{network.times[0], 6, 9, 5007716},
                                                              {network.times[2], 10, 15, 8346193},
                                                              {network.times[3], 14, 21, 11684671}};
        std::vector<std::vector<mpz_class>> custom = {cancun};
        custom.insert(custom.end(), expected.begin(), expected.end());
        const json::Document out = generate_genesis(
            chainspec::PROFILE, test::parse_config(configuration(network, "12345")), PUBLISHED);
        EXPECT_EQ(entries_of(member(member(out.root(), "params"), "blobSchedule")), custom)
            << network.folder;
        if (std::string_view(network.folder) == "mainnet") continue;  // an object, not an array
        const json::Document file =
            json::read_document((PUBLISHED / network.folder / "chainspec.json").string());
        EXPECT_EQ(entries_of(member(member(file.root(), "params"), "blobSchedule")), expected)
            << network.folder;
        const json::Document named = generate_genesis(
            chainspec::PROFILE, test::parse_config(configuration(network, network.chain_id)),
            PUBLISHED);
        const json::Value& params = member(named.root(), "params");
        EXPECT_EQ(entries_of(member(params, "blobSchedule")), expected) << network.folder;
        EXPECT_EQ(nethermind_number(member(params, "eip7594TransitionTimestamp")),
                  network.times[1]);
        EXPECT_EQ(params.as_object().find("eip7692TransitionTimestamp"), nullptr);
    }
}

// Sepolia schedules Amsterdam at epoch 353024: Besu's amsterdamTime and Nethermind's thirteen
// keys of the published chainspec, for the named network and for a custom one.
TEST(PublishedSchedule, SepoliaAmsterdam) {
    if (!std::filesystem::is_directory(PUBLISHED)) GTEST_SKIP() << PUBLISHED << " is absent";
    const json::Document file =
        json::read_document((PUBLISHED / "sepolia" / "chainspec.json").string());
    const json::Value& published = member(file.root(), "params");
    std::vector<std::string> amsterdam_keys;
    for (const json::Member& m : published.as_object())
        if (m.value.kind() == json::Kind::string && m.value.as_string() == "0x6ac4fd60")
            amsterdam_keys.emplace_back(m.key.text());
    ASSERT_EQ(amsterdam_keys.size(), 13u);
    const Network sepolia{"sepolia",
                          "11155111",
                          "genesis_timestamp: 1655733600\ngenesis_delay: 0\n",
                          {"222464", "272640", "274176", "275712"},
                          {}};
    for (const std::string chain_id : {"11155111", "12345"}) {
        const config::Document config =
            test::parse_config(configuration(sepolia, chain_id) + "gloas_fork_epoch: 353024\n");
        const json::Document besu = generate_genesis(besu::PROFILE, config, PUBLISHED);
        EXPECT_EQ(member(member(besu.root(), "config"), "amsterdamTime").as_integer(), 1791294816)
            << chain_id;
        const json::Document chainspec = generate_genesis(chainspec::PROFILE, config, PUBLISHED);
        const json::Value& params = member(chainspec.root(), "params");
        std::vector<std::string> written;
        for (const json::Member& m : params.as_object())
            if (m.value.kind() == json::Kind::string && m.value.as_string() == "0x6ac4fd60")
                written.emplace_back(m.key.text());
        EXPECT_EQ(written, amsterdam_keys) << chain_id;
    }
}

}  // namespace
}  // namespace vardel
