// Where the value model meets the text machinery below it: the value of a number's text, and the
// printer's events for a value. The detail headers know nothing of values; these join the two.
#pragma once

#include <optional>
#include <string_view>

#include "core/json/detail/text_output.hpp"
#include "core/json/value.hpp"

namespace vardel::json::detail {

/// The value of the number text `text`, as the reader passed it; nullopt for a word the reader
/// lets through that JSON writers never produce (Inf, -NaN). An integer's value views `text`
/// when `may_view` holds, so `text` must then outlive it; otherwise it owns its digits.
std::optional<Value> number_value(std::string_view text, bool may_view);

/// Prints `value`, through its elements and members.
void print_value(ValuePrinter& printer, const Value& value);

/// Prints the value that `kept` keeps as text as print_value prints it built. Throws Failure when
/// the text no longer reads as the reader found it (the file changed during the run).
void print_kept_value(ValuePrinter& printer, const KeptText& kept);

}  // namespace vardel::json::detail
