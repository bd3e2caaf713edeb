// The kinds of a JSON value, apart from the value model, for code that only names them.
#pragma once

#include <cstdint>

namespace vardel::json {

/// The seven kinds of JSON, then `kept`: a member that a document read from a file keeps as its
/// text, unread, for the writer alone (see read_document).
enum class Kind : std::uint8_t { null, boolean, integer, floating, string, array, object, kept };

}  // namespace vardel::json
