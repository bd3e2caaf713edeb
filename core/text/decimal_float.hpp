// Decimal number text to a double, as the readers of configurations and JSON files take it, and
// the text a double prints as.
#pragma once

#include <string>
#include <string_view>

namespace vardel {

/// The double nearest to `number`: an optional "-", digits with an optional fraction (".5" and
/// "1." included) and an optional exponent, already checked by the reader. Read the same in
/// every locale; a number beyond the double range becomes an infinity of its sign, one too close
/// to zero a zero of its sign.
double nearest_double(std::string_view number);

/// The text a double prints as, in JSON documents and in configuration diagnostics alike: NaN,
/// Infinity, -Infinity, fixed notation for decimal exponents from -4 to 15, otherwise d.ddde+XX.
std::string float_text(double d);

}  // namespace vardel
