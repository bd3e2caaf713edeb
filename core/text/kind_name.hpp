// The words that diagnostics use for the kind of a value, one table for the configuration's
// messages and vardel-hash's messages about JSON files.
#pragma once

#include <cstdint>
#include <string_view>

namespace vardel {

/// The kinds of value that a configuration and a JSON document hold, in the order of both
/// documents' own kinds: a JSON array is a sequence, an object a mapping.
enum class ValueKind : std::uint8_t { null, boolean, integer, floating, string, sequence, mapping };

/// Whose words name the kinds: the configuration's (a YAML file) or a JSON file's.
enum class KindWords : std::uint8_t { configuration, json };

/// "null", "a boolean", "an integer", "a string"; "a float", "a sequence" and "a mapping" in the
/// configuration's words, "a floating-point number", "an array" and "an object" in JSON's.
constexpr std::string_view kind_name(ValueKind kind, KindWords words) noexcept {
    const bool json = words == KindWords::json;
    switch (kind) {
        case ValueKind::null:
            return "null";
        case ValueKind::boolean:
            return "a boolean";
        case ValueKind::integer:
            return "an integer";
        case ValueKind::floating:
            return json ? "a floating-point number" : "a float";
        case ValueKind::string:
            return "a string";
        case ValueKind::sequence:
            return json ? "an array" : "a sequence";
        case ValueKind::mapping:
            return json ? "an object" : "a mapping";
    }
    return "a value";
}

}  // namespace vardel
