// The execution genesis block that vardel-beacon builds in process against vardel-hash's reading
// of windrel's output for the same configuration: the same block hash, state root and fields
// over every example, and the same refusal of a value the clients read differently.
#include "beacon/execution_header.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/execution/block_header.hpp"
#include "core/genesis/execution_block.hpp"
#include "core/genesis/run.hpp"
#include "formats/geth/geth_format.hpp"
#include "hash/genesis.hpp"
#include "hash/genesis_header.hpp"
#include "tests/support/failure_of.hpp"

namespace vardel {
namespace {

namespace fs = std::filesystem;

/// vardel-hash's reading of windrel's output for `config`, named as the beacon path names it.
hash::Genesis windrel_genesis(const config::Document& config) {
    const json::Document document =
        generate_genesis(geth::PROFILE, config, std::string(NAMED_NETWORK_FOLDER));
    return hash::read_genesis(document.root(), config.origin() + " (windrel's genesis)");
}

/// The execution genesis block of a custom network's configuration.
ExecutionGenesisBlock block_of(const config::Document& config) {
    return execution_genesis_block(network::Network(config, false));
}

std::vector<std::string> field_texts(const execution::BlockHeader& header) {
    std::vector<std::string> texts;
    for (const execution::HeaderField& field : execution::header_fields(header))
        texts.push_back(std::string(field.name) + " " + hash::field_text(field));
    return texts;
}

std::vector<fs::path> example_configurations() {
    std::vector<fs::path> paths;
    for (const char* folder : {"/examples", "/tests/lodestar/cases"})
        for (const fs::directory_entry& entry :
             fs::directory_iterator(std::string(VARDEL_SOURCE_DIR) + folder))
            if (entry.path().extension() == ".yaml") paths.push_back(entry.path());
    for (const char* file : {"/config/el/genesis-config.yaml", "/tests/hash/forks_at_genesis.yaml",
                             "/tests/e2e/golden/worked_example/config.yaml",
                             "/tests/e2e/golden/glamsterdam/config.yaml"})
        paths.emplace_back(std::string(VARDEL_SOURCE_DIR) + file);
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(ExecutionGenesisBlock, IsTheBlockVardelHashReadsInWindrelsOutput) {
    int compared = 0;
    for (const fs::path& path : example_configurations()) {
        SCOPED_TRACE(path.string());
        const config::Document config = config::Document::load_file(path.string());
        if (network::named_network(network::chain_id(config)) != nullptr) {
            EXPECT_NE(test::failure_of([&] {
                          execution_genesis_block(network::Network(config, true));
                      }).find("chain_id"),
                      std::string::npos);
            continue;
        }
        const ExecutionGenesisBlock block = block_of(config);
        const hash::Genesis genesis = windrel_genesis(config);
        EXPECT_EQ(block.hash, genesis.block_hash);
        EXPECT_EQ(block.header.state_root, genesis.state.root);
        EXPECT_EQ(field_texts(block.header), field_texts(genesis.header));

        const consensus::ExecutionPayload payload =
            beacon::execution_genesis_payload(network::Network(config, false));
        EXPECT_EQ(payload.block_hash, genesis.block_hash);
        EXPECT_EQ(payload.state_root, genesis.state.root);
        EXPECT_EQ(payload.timestamp, genesis.header.timestamp);
        EXPECT_EQ(payload.gas_limit, genesis.header.gas_limit);
        ++compared;
    }
    EXPECT_GE(compared, 8);
}

constexpr const char* CAPELLA_CASE = "/tests/lodestar/cases/capella-minimal-bls.yaml";

std::string with_line(std::string text, const std::string& key, const std::string& line) {
    const std::size_t at = text.find("\n" + key + ":");
    if (at == std::string::npos) return text + line + "\n";
    const std::size_t end = text.find('\n', at + 1);
    return text.replace(at + 1, end - at - 1, line);
}

std::string capella_case() {
    std::ifstream file(std::string(VARDEL_SOURCE_DIR) + CAPELLA_CASE);
    return {std::istreambuf_iterator<char>(file), {}};
}

// A fork is in the genesis header when its time is not after the block's: a quoted "0" is the
// time genesis + delay, which is the block's own time only without a delay.
TEST(ExecutionGenesisBlock, ForkFieldsFollowTheForkTimeAgainstTheBlocks) {
    struct Case {
        const char* delay;
        const char* capella;
        bool shanghai;
    };
    for (const Case& c : {Case{"genesis_delay: 0", "capella_fork_epoch: \"0\"", true},
                          Case{"genesis_delay: 30", "capella_fork_epoch: \"0\"", false},
                          Case{"genesis_delay: 30", "capella_fork_epoch: 0", true},
                          Case{"genesis_delay: 0", "capella_fork_epoch: 1", false}}) {
        SCOPED_TRACE(std::string(c.delay) + ", " + c.capella);
        const config::Document config =
            config::Document::parse(with_line(with_line(capella_case(), "genesis_delay", c.delay),
                                              "capella_fork_epoch", c.capella),
                                    "case.yaml");
        const ExecutionGenesisBlock block = block_of(config);
        EXPECT_EQ(block.header.withdrawals_root.has_value(), c.shanghai);
        EXPECT_EQ(block.hash, windrel_genesis(config).block_hash);
    }
}

// Geth reads "010" as ten, Besu as octal eight; a gas limit of 2^64 is beyond the header's word.
TEST(ExecutionGenesisBlock, RefusesWhatVardelHashRefusesInWindrelsOutput) {
    const std::string base = capella_case();
    for (const auto& [key, line] :
         {std::pair<std::string, std::string>{"genesis_timestamp", "genesis_timestamp: \"010\""},
          {"genesis_gaslimit", "genesis_gaslimit: 18446744073709551616"}}) {
        SCOPED_TRACE(line);
        const config::Document config =
            config::Document::parse(with_line(base, key, line), "case.yaml");
        const std::string refusal = test::failure_of([&] { block_of(config); });
        EXPECT_NE(refusal, "no failure");
        EXPECT_EQ(refusal, test::failure_of([&] { windrel_genesis(config); }));
    }
}

}  // namespace
}  // namespace vardel
