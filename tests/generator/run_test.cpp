#include "core/genesis/run.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "formats/besu/besu_format.hpp"
#include "formats/chainspec/chainspec_format.hpp"
#include "formats/geth/geth_format.hpp"
#include "test_support.hpp"
#include "tests/support/temp_folder.hpp"

namespace vardel {
namespace {

const FormatProfile* const PROFILES[] = {&chainspec::PROFILE, &besu::PROFILE, &geth::PROFILE};

const std::string CUSTOM =
    "chain_id: 12345\n"
    "deposit_contract_address: \"0x4242424242424242424242424242424242424242\"\n"
    "genesis_timestamp: 1700000000\n"
    "el_premine: {}\nel_premine_addrs: {}\nadditional_preloaded_contracts: {}\n";

const std::filesystem::path FIXTURES = VARDEL_SOURCE_DIR "/tests/e2e/named";

json::Value generate(const FormatProfile& profile, const std::string& yaml,
                     const std::filesystem::path& named = FIXTURES) {
    // A copy owns what it holds: the document's kept allocation included.
    return generate_genesis(profile, test::parse_config(yaml), named).root();
}

TEST(Run, BuiltinAccountsAreTheSameInEveryFormat) {
    const json::Value chainspec = generate(chainspec::PROFILE, CUSTOM);
    const json::Value& accounts = *chainspec.as_object().find("accounts");
    EXPECT_EQ(accounts.as_object().size(), 261u);
    for (const FormatProfile* profile : {&besu::PROFILE, &geth::PROFILE})
        EXPECT_TRUE(*generate(*profile, CUSTOM).as_object().find("alloc") == accounts)
            << profile->program;
}

TEST(Run, MissingKeysAreNamedInReadingOrder) {
    struct Case {
        const char* yaml;
        const char* chainspec;
        const char* client;  // besu and geth
    };
    const Case cases[] = {
        {"chain_id: 5\n", "config.yaml: missing key deposit_contract_address",
         "config.yaml: missing key deposit_contract_address"},
        {"chain_id: 5\ndeposit_contract_address: \"0x01\"\n",
         "config.yaml: missing key genesis_timestamp",
         "config.yaml: missing key genesis_timestamp"},
        // The chainspec reads the timestamp before the gas limit; Besu and Geth after it.
        {"chain_id: 5\ndeposit_contract_address: \"0x01\"\ngenesis_gaslimit: \"0x1\"\n",
         "config.yaml: missing key genesis_timestamp",
         "config.yaml:3:19: genesis_gaslimit: cannot convert \"0x1\" to an integer"},
        {"chain_id: 5\ndeposit_contract_address: [1]\ngenesis_timestamp: 1\n",
         "config.yaml:2:27: deposit_contract_address: a sequence cannot be a JSON object key",
         "config.yaml:2:27: deposit_contract_address: a sequence cannot be a JSON object key"},
        {"chain_id: 5\ndeposit_contract_address: \"0x01\"\ngenesis_timestamp: 1\n",
         "config.yaml: missing key el_premine", "config.yaml: missing key el_premine"},
        {"chain_id: 5\ndeposit_contract_address: \"0x01\"\ngenesis_timestamp: 1\n"
         "el_premine: {}\nadditional_preloaded_contracts: {}\n",
         "config.yaml: missing key el_premine_addrs", "config.yaml: missing key el_premine_addrs"},
    };
    for (const Case& c : cases) {
        for (const FormatProfile* profile : PROFILES) {
            const char* expected = profile == &chainspec::PROFILE ? c.chainspec : c.client;
            EXPECT_EQ(test::failure_of([&] { generate(*profile, c.yaml); }), expected)
                << profile->program << " / " << c.yaml;
        }
    }
}

TEST(Run, ChainIdClassifiesTheNetwork) {
    struct Case {
        const char* chain_id;
        const char* network;  // nullptr: custom
    };
    const Case cases[] = {{"1", "Ethereum"},      {"\"11155111\"", "Sepolia"},
                          {"0x4268", "Holesky"},  {"\" 17000 \"", "Holesky"},
                          {"17000.9", "Holesky"}, {"0", nullptr},
                          {"-1", nullptr},        {"11155112", nullptr}};
    for (const Case& c : cases) {
        const std::string yaml =
            "chain_id: " + std::string(c.chain_id) + "\n" + CUSTOM.substr(CUSTOM.find('\n') + 1);
        const json::Value document = generate(chainspec::PROFILE, yaml);
        EXPECT_EQ(document.as_object().find("name")->as_string(), c.network ? c.network : "Testnet")
            << c.chain_id;
    }
}

TEST(Run, NamedNetworkFailures) {
    const test::TempFolder temp;
    const std::filesystem::path& folder = temp.path();
    temp.write("mainnet/besu_genesis.json", R"({"alloc": {}})");
    temp.write("mainnet/genesis.json", "[1, 2]");
    const std::string electra = "chain_id: 1\nelectra_fork_epoch: 0\n";
    // Without a fork key the top-level value is printed whatever its kind.
    EXPECT_EQ(test::compact(generate(geth::PROFILE, "chain_id: 1\n", folder)), "[1,2]");

    // A broken installed file is named, so that it is not taken for a broken configuration.
    EXPECT_EQ(test::failure_of([&] { generate(besu::PROFILE, "chain_id: 1\n", folder); }),
              (folder / "mainnet" / "besu_genesis.json").string() +
                  ": the top-level value has no config object (needed by ethash)");
    EXPECT_EQ(test::failure_of([&] { generate(geth::PROFILE, electra, folder); }),
              (folder / "mainnet" / "genesis.json").string() +
                  ": the top-level value is not an object (needed by electra_fork_epoch)");
    temp.write("mainnet/genesis.json", R"({"config": {}})");
    const std::string prague =
        "target_blobs_per_block_prague: 6\nmax_blobs_per_block_prague: 9\n"
        "basefee_update_fraction_prague: 5\n";
    EXPECT_EQ(test::failure_of([&] { generate(geth::PROFILE, electra + prague, folder); }),
              (folder / "mainnet" / "genesis.json").string() +
                  ": config has no blobSchedule object or array (needed by electra_fork_epoch)");
    EXPECT_EQ(test::failure_of([&] { generate(chainspec::PROFILE, "chain_id: 1\n", folder); }),
              (folder / "mainnet" / "chainspec.json").string() +
                  ": cannot open: No such file or directory");
}

TEST(Run, TopLevelMustBeAMapping) {
    struct Case {
        const char* yaml;
        const char* kind;
    };
    const Case cases[] = {
        {"", "null"}, {"[1]\n", "a sequence"}, {"just text\n", "a string"}, {"~\n", "null"}};
    for (const Case& c : cases)
        EXPECT_EQ(test::failure_of([&] { generate(geth::PROFILE, c.yaml); }),
                  std::string("config.yaml: cannot look up chain_id: the top level is ") + c.kind +
                      ", not a mapping")
            << c.yaml;
}

}  // namespace
}  // namespace vardel
