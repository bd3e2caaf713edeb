// The Besu genesis format of quarnel.
#pragma once

#include "core/genesis/format_profile.hpp"

namespace vardel::besu {

/// The Besu template of a custom network, built-in accounts included.
json::Value build_template(const config::Document& config, const mpz_class& chain_id);

/// The profile quarnel runs with.
extern const FormatProfile PROFILE;

}  // namespace vardel::besu
