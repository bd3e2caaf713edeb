// The chainspec format of ovalith: engine, params, genesis header and accounts in separate
// objects, most numbers as hexadecimal strings.
#pragma once

#include "core/genesis/format_profile.hpp"

namespace vardel::chainspec {

/// The chainspec template of a custom network, built-in accounts included.
json::Value build_template(const config::Document& config, const mpz_class& chain_id);

/// The profile ovalith runs with.
extern const FormatProfile PROFILE;

}  // namespace vardel::chainspec
