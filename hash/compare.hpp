// What tells two genesis files apart, when their block hashes differ.
#pragma once

#include <optional>
#include <string>

#include "hash/genesis.hpp"

namespace vardel::hash {

/// The first difference of `other` from `first`, in header order; a different state root is
/// told by the first account, in address order, that differs (and the field that does). Reads
/// "account 0x… balance is 0x2, not 0x1" or "header field timestamp is 0x2, not 0x1", the value
/// of `other` first. None when the two headers are equal.
std::optional<std::string> first_difference(const Genesis& first, const Genesis& other);

}  // namespace vardel::hash
