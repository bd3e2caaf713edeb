// Feeds arbitrary configurations to vardel-beacon's own key reading (the chain config, the fork
// versions and withdrawals, config.yaml): every input must give a config or throw Failure, never
// crash, leak or reach undefined behaviour. A config read must satisfy what the state is built
// on (a validator count in range, Capella at genesis, fork epochs in order, no Gloas at
// genesis), its config.yaml must be one line per key, and every failure must name the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "beacon/chain_config.hpp"
#include "beacon/validators.hpp"
#include "core/failure.hpp"

namespace {

constexpr std::string_view FILE_NAME = "fuzz.yaml";

bool holds_its_rules(const vardel::beacon::ChainConfig& chain) {
    using vardel::beacon::Fork;
    if (chain.min_genesis_active_validator_count == 0 ||
        chain.min_genesis_active_validator_count > vardel::beacon::MAX_GENESIS_VALIDATORS)
        return false;
    if (chain.genesis_fork() < Fork::capella || chain.genesis_fork() > Fork::fulu) return false;
    for (std::size_t fork = 1; fork < vardel::beacon::FORK_COUNT; ++fork)
        if (chain.fork_epochs[fork] < chain.fork_epochs[fork - 1]) return false;
    std::uint64_t previous = 0;
    for (const auto& entry : chain.blob_schedule) {
        if (entry.epoch < previous) return false;
        previous = entry.epoch;
    }
    return chain.seconds_per_slot > 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto config = vardel::config::Document::parse(text, std::string(FILE_NAME));
        const auto chain =
            vardel::beacon::read_chain_config(vardel::beacon::custom_network(config));
        vardel::beacon::read_withdrawals(config);
        if (!holds_its_rules(chain)) std::abort();
        const std::string yaml = vardel::beacon::chain_config_text(chain);
        if (yaml.empty() || yaml.back() != '\n' || yaml.find("\n\n\n") != std::string::npos)
            std::abort();
    } catch (const vardel::Failure& failure) {
        if (!std::string_view(failure.what()).starts_with(FILE_NAME)) std::abort();
    }
    return 0;
}
