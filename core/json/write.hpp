// The JSON writer: the exact output text of a genesis document.
#pragma once

#include <gmpxx.h>

#include <string>
#include <string_view>

#include "core/json/value.hpp"

namespace vardel::json {

/// The output text of `value`, without the final line feed: two-space indentation, the fixed
/// escape table, shortest round-trip float text. Every key prints as its text.
std::string format_document(const Value& value);

/// Builds the whole text, then writes it and one line feed to standard output.
/// Throws Failure when standard output cannot be written.
void write_document(const Value& value);

/// The text a double prints as: NaN, Infinity, -Infinity, fixed notation for decimal exponents
/// from -4 to 15, otherwise d.ddde+XX.
std::string float_text(double d);

/// "0x" and lowercase hex digits without leading zeros; a minus sign first when negative.
std::string hex_quantity(const mpz_class& n);

/// hex_quantity of an integer, or of a boolean as 1 or 0, for a value copied from the
/// configuration. Any other kind of value throws Failure whose message begins with `what` (the
/// key or place concerned) and names the kind as the configuration does: a sequence, a mapping.
std::string hex_quantity(const Value& value, std::string_view what);

}  // namespace vardel::json
