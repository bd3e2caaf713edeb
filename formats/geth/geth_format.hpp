// The Geth genesis format of windrel.
#pragma once

#include "core/genesis/format_profile.hpp"

namespace vardel::geth {

/// The Geth template of a custom network, built-in accounts included.
json::Value build_template(const config::Document& config, const mpz_class& chain_id);

/// The profile windrel runs with.
extern const FormatProfile PROFILE;

}  // namespace vardel::geth
