// Configuration values copied into the JSON documents that the generators write: where the
// configuration meets JSON.
#pragma once

#include <string_view>

#include "core/config/config.hpp"
#include "core/json/value.hpp"

namespace vardel {

/// Verbatim copy into a JSON document value: mappings become objects in document order,
/// sequences arrays, scalars keep kind and value. Throws Failure (starting with `where`) for a
/// value that contains itself, a key that cannot be a JSON key, a value that nests deeper than
/// config::MAX_COPY_DEPTH, and repeats through aliases beyond `budget`. Its diagnostics give
/// positions and kinds, never content, so it copies secrets too.
json::Value verbatim_copy(const config::Node& value, std::string_view where,
                          config::AliasBudget& budget);

/// The JSON object key for a configuration value (string, integer, float, boolean or null).
/// Throws Failure for a sequence or mapping.
json::Key json_key(const config::Node& value, std::string_view where);

}  // namespace vardel
