// Integers as hexadecimal quantities: the form of the numbers in the chainspec format and of the
// gas limit in every format.
#pragma once

#include <gmpxx.h>

#include <string>

namespace vardel {

/// "0x" and lowercase hex digits without leading zeros; a minus sign first when negative.
inline std::string hex_quantity(const mpz_class& n) {
    const mpz_class magnitude = abs(n);
    return (sgn(n) < 0 ? "-0x" : "0x") + magnitude.get_str(16);
}

}  // namespace vardel
