// The JSON writer: the exact output text of a genesis document.
#pragma once

#include <string>

#include "core/json/value.hpp"

namespace vardel::json {

/// The output text of `value`, without the final line feed: two-space indentation, the fixed
/// escape table, shortest round-trip float text. Every key prints as its text.
std::string format_document(const Value& value);

/// The output text of `document`, as format_document(const Value&) prints its value; a member
/// the document keeps as text (see read_document) prints as if it had been built.
std::string format_document(const Document& document);

/// Writes the text of `document` and one line feed to standard output, streamed through a
/// buffer of fixed size. Throws Failure when standard output cannot be written; what was
/// written before then stays written.
void write_document(const Document& document);

}  // namespace vardel::json
