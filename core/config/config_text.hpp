// Checks on configuration text before libfyaml sees it, and positions in that text.
#pragma once

#include <string>
#include <string_view>

#include "core/config/config.hpp"

namespace vardel::config {

/// "origin:line:column: ", the start of a diagnostic about a place in the file.
std::string mark_prefix(const std::string& origin, Mark mark);

/// The 1-based line and column of a byte offset (columns count characters).
Mark mark_at(std::string_view text, std::size_t offset) noexcept;

/// Throws Failure at the first byte that is not UTF-8 or not a printable YAML character:
/// libfyaml lets some control characters through, and a NUL byte ends its input early.
void check_characters(std::string_view text, const std::string& origin);

/// Throws Failure for text of a shape that crashes libfyaml 0.7.12 (see the definition).
void refuse_parser_crash(std::string_view text, const std::string& origin);

}  // namespace vardel::config
