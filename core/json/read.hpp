// The JSON reader: a genesis document from a file or a text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/json/value.hpp"

namespace vardel::json {

/// Deepest nesting of arrays and objects that the reader accepts; it keeps the recursive writer
/// and destruction within the stack.
inline constexpr std::size_t MAX_DEPTH = 4096;

/// Reads the whole file at `path` as one JSON value (RFC 8259, plus the bare words NaN, Infinity
/// and -Infinity). Throws Failure naming the path, and the line:column for a syntax error.
/// The document keeps the file's text: its strings and integers view it.
///
/// `keep` names a top-level member that the caller will neither read nor change, only write:
/// a large allocation. When its value is an array or object it is checked as the rest but not
/// built: the tree holds a kept value (Kind::kept) that views its text, and the writer prints
/// it from there as it would print the built value. Where that could differ (a key repeated within
/// it, or the member itself repeated, or numbers beyond the reader's range anywhere) it is built.
Document read_document(const std::string& path, std::string_view keep = {});

/// Parses a copy of `text` as read_document parses a file, `keep` included; `origin` names the
/// text in diagnostics. The document holds the copy.
Document read_text(std::string_view text, std::string_view origin, std::string_view keep = {});

/// Parses `text` as read_document does; `origin` names the text in diagnostics. The value owns
/// all its memory.
Value parse_document(std::string_view text, std::string_view origin);

}  // namespace vardel::json
