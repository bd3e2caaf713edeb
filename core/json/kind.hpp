// The kinds of a JSON value, apart from the value model, for code that only names them.
#pragma once

#include <cstdint>

namespace vardel::json {

enum class Kind : std::uint8_t { null, boolean, integer, floating, string, array, object };

}  // namespace vardel::json
