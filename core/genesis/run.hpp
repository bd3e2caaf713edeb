// The generator run shared by ovalith, quarnel and windrel, and the format profile that sets
// one program apart from the others.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/config/config.hpp"
#include "core/genesis/fork_schedule.hpp"
#include "core/json/json.hpp"

namespace vardel {

/// Where installed named-network genesis files live: <folder><network>/<file name>.
inline constexpr std::string_view NAMED_NETWORK_FOLDER = "/usr/lib/tollmere/apps/vardel/";

/// Configuration path used when the command line names none (relative to the working directory).
inline constexpr std::string_view DEFAULT_CONFIG_PATH = "config/el/genesis-config.yaml";

/// Everything in which the three generators differ.
struct FormatProfile {
    std::string_view program;            ///< for diagnostics only
    std::string_view named_file;         ///< "chainspec.json", "besu_genesis.json", "genesis.json"
    std::string_view account_container;  ///< "accounts" or "alloc"
    std::string_view fork_container;     ///< "params" or "config"
    const ForkForms& fork_forms;         ///< key names and value forms of the fork schedule
    bool engine_ethash_touch = false;    ///< custom networks: engine.Ethash = {} after the template
    bool config_ethash_touch = false;    ///< every network: config.ethash = {} as the last change
    /// Builds the custom-network document, built-in accounts included; `chain_id` is the
    /// converted value that classified the chain.
    json::Value (*build_template)(const config::Document& config,
                                  const mpz_class& chain_id) = nullptr;
};

/// Chain ids of the named networks and their folders.
struct NamedNetwork {
    long chain_id;
    std::string_view folder;
};
inline constexpr NamedNetwork NAMED_NETWORKS[] = {
    {1, "mainnet"}, {11155111, "sepolia"}, {17000, "holesky"}};

/// Steps 3 to 11: classifies the chain, then loads the named network from `named_folder` or
/// builds the custom document, adds the allocations, the fork schedule and the final touch.
json::Value generate_genesis(const FormatProfile& profile, const config::Document& config,
                             const std::filesystem::path& named_folder);

/// The whole program: command line, configuration, generate_genesis with the installed folder,
/// output. Prints one diagnostic line on failure. Returns the exit status.
int run_generator(const FormatProfile& profile, int argc, char** argv) noexcept;

}  // namespace vardel
