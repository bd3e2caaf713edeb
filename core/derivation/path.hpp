// BIP-32 derivation path text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vardel::derivation {

/// Paths deeper than this cannot be serialised by BIP-32 (its depth is one byte).
constexpr std::size_t MAX_PATH_DEPTH = 255;

/// The child indexes of a path text: "m", then for each level "/" and a decimal index below
/// 2^31, hardened (2^31 added) when an apostrophe or "h" follows it. Nothing else is accepted:
/// no signs, spaces, empty levels or indexes of 2^31 and more. Empty, with `problem` saying
/// why, when the text is not such a path.
std::optional<std::vector<std::uint32_t>> parse_path(std::string_view text, std::string& problem);

}  // namespace vardel::derivation
