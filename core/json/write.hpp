// The JSON writer: the exact output text of a genesis document.
#pragma once

#include <string>

#include "core/json/value.hpp"

namespace vardel::json {

/// The output text of `value`, without the final line feed: two-space indentation, the fixed
/// escape table, shortest round-trip float text. Every key prints as its text.
std::string format_document(const Value& value);

/// Builds the whole text, then writes it and one line feed to standard output.
/// Throws Failure when standard output cannot be written.
void write_document(const Value& value);

}  // namespace vardel::json
