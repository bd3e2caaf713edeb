// Typing of plain YAML scalars by the YAML 1.2 core schema.
#pragma once

#include <gmpxx.h>

#include <optional>
#include <string_view>

namespace vardel::config {

/// The null forms: empty, ~, null, Null, NULL.
bool is_null_word(std::string_view s) noexcept;

/// true/True/TRUE and false/False/FALSE.
std::optional<bool> bool_word(std::string_view s) noexcept;

/// Decimal with an optional sign, 0o octal or 0x hexadecimal, of any size.
std::optional<mpz_class> core_integer(std::string_view s);

/// Decimal fractions and exponents, .inf and .nan in their three spellings, signed infinities.
std::optional<double> core_float(std::string_view s);

}  // namespace vardel::config
