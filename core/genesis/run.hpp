// The generator run: one pass from the configuration file to the printed genesis document,
// the same for every format; the format profile supplies what sets one program apart.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/config/config.hpp"
#include "core/genesis/format_profile.hpp"
#include "core/json/value.hpp"

namespace vardel {

/// Where installed named-network genesis files live: <folder><network>/<file name>.
inline constexpr std::string_view NAMED_NETWORK_FOLDER = VARDEL_NAMED_NETWORK_FOLDER "/";

/// Configuration path used when the command line names none (relative to the working directory).
inline constexpr std::string_view DEFAULT_CONFIG_PATH = "config/el/genesis-config.yaml";

/// The genesis document of the configured network: classifies the chain by `chain_id`
/// (network::NAMED_NETWORKS), then
/// either loads the named network's file from `named_folder`, or builds the format's template
/// and adds the premine, the listed accounts and the accounts the scheduled forks need; then,
/// on either, the fork schedule and the final touch. Values of a custom network's document view
/// the text of `config` (see add_listed_accounts), and a named network's view its file: `config`
/// must outlive the document, and a copy of its values owns them.
json::Document generate_genesis(const FormatProfile& profile, const config::Document& config,
                                const std::filesystem::path& named_folder);

/// The whole program: command line, configuration, generate_genesis with the installed folder,
/// output. Prints one diagnostic line on failure. Returns the exit status.
int run_generator(const FormatProfile& profile, int argc, char** argv) noexcept;

}  // namespace vardel
