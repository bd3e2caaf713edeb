// The value rules that every step applies to configuration values.
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/config.hpp"
#include "core/failure.hpp"
#include "core/text/ascii.hpp"
#include "core/text/decimal_float.hpp"
#include "core/text/hex_quantity.hpp"
#include "core/text/quoted.hpp"

namespace vardel::config {
namespace {

// Turns parsed configuration nodes into integers, hex quantities and text, and throws a Failure
// that starts with the caller's `where` when a node's kind or content does not fit. Conversions
// switch on the node's kind, and strings meant as integers go through a strict decimal reader.
// Error messages describe values through diagnostic_form, which reduces secret nodes to their
// kind. Separately, AliasBudget keeps running totals across calls to limit how much aliases can
// repeat.
std::string_view trim_space(std::string_view s) noexcept {
    while (!s.empty() && is_ascii_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_ascii_space(s.back()))
        s.remove_suffix(1);
    return s;
}

// An optional sign and decimal digits, single underscores allowed between two digits.
std::optional<mpz_class> decimal_text_value(std::string_view text) {
    text = trim_space(text);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    // Requiring a digit at both ends rejects "", "-", "_1" and "1_", and also keeps the neighbour
    // lookups at i - 1 and i + 1 in the loop inside the text.
    if (text.empty() || !is_digit(text.front()) || !is_digit(text.back())) return std::nullopt;
    std::string digits;
    digits.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_digit(text[i])) {
            digits += text[i];
        } else if (text[i] != '_' || !is_digit(text[i + 1]) || !is_digit(text[i - 1])) {
            return std::nullopt;
        }
    }
    // The explicit base 10 keeps leading zeros from selecting octal, so "010" gives 10.
    mpz_class value(digits, 10);
    if (negative) value = -value;
    return value;
}

std::string mebibytes(std::size_t bytes) {
    // The shift rounds down to whole mebibytes.
    return std::to_string(bytes >> 20) + " MiB";
}

}  // namespace

mpz_class Node::integer() const {
    if (kind != Kind::integer) return 0;
    // A zero count_ means the value sits inline in payload_.word; otherwise payload_ points to a
    // big integer, which is copied out.
    return count_ == 0 ? mpz_class(payload_.word) : *payload_.integer;
}

mpz_class integer_conversion(const Node& value, std::string_view where) {
    switch (value.kind) {
        case Kind::integer:
            return value.integer();
        case Kind::boolean:
            return value.boolean ? 1 : 0;
        case Kind::floating:
            // Truncation goes toward zero, so -2.7 becomes -2. Infinities and NaN have no integer
            // value and fall through to the failure below.
            if (std::isfinite(value.floating())) return mpz_class(std::trunc(value.floating()));
            break;
        case Kind::string:
            if (auto converted = decimal_text_value(value.text)) return std::move(*converted);
            break;
        default:
            break;
    }
    throw Failure(std::string(where) + ": cannot convert " + diagnostic_form(value) +
                  " to an integer");
}

std::string hex_quantity(const Node& value, std::string_view where) {
    // The qualifier is needed: inside this namespace the plain name finds only the overload that
    // takes a Node.
    if (value.kind == Kind::integer) return vardel::hex_quantity(value.integer());
    if (value.kind == Kind::boolean) return value.boolean ? "0x1" : "0x0";
    throw Failure(std::string(where) + ": must be an integer, not " + kind_form(value));
}

bool is_zero(const Node& value) noexcept {
    switch (value.kind) {
        case Kind::integer:
            return value.integer() == 0;
        case Kind::floating:
            return value.floating() == 0.0;
        case Kind::boolean:
            return !value.boolean;
        default:
            // Strings are not parsed here, so the text "0" does not count as zero; neither do null
            // and containers.
            return false;
    }
}

std::string text_form(const Node& value, std::string_view where) {
    switch (value.kind) {
        case Kind::null:
            return "null";
        case Kind::boolean:
            return value.boolean ? "true" : "false";
        case Kind::integer:
            return value.integer().get_str(10);
        case Kind::floating:
            return float_text(value.floating());
        case Kind::string:
            return std::string(value.text);
        case Kind::sequence:
        case Kind::mapping:
            break;
    }
    throw Failure(std::string(where) + ": " + diagnostic_form(value) + " has no text form");
}

void AliasBudget::count(const Node& node, std::string_view where) {
    // Containers add no bytes of their own, but still count as one value when repeated.
    const bool has_text = node.kind != Kind::sequence && node.kind != Kind::mapping;
    count(node, where, has_text ? node.text.size() : 0);
}

void AliasBudget::count(const Node& node, std::string_view where, std::size_t written_size) {
    // Nodes are told apart by address. The first visit to an anchored node only records it; each
    // later visit is charged as a repeat. With one anchor visited three times, two repeats are
    // counted.
    if (!node.anchored || copied_.insert(&node).second) return;
    if (++repeated_values_ > MAX_ALIAS_COPIES) {
        throw Failure(std::string(where) + ": its aliases repeat more than " +
                      std::to_string(MAX_ALIAS_COPIES) + " values");
    }
    repeated_bytes_ += written_size;
    if (repeated_bytes_ > MAX_ALIAS_COPY_BYTES) {
        throw Failure(std::string(where) + ": its aliases repeat more than " +
                      mebibytes(MAX_ALIAS_COPY_BYTES) + " of text");
    }
}

std::string diagnostic_form(const Node& value) {
    // This test must come before the switch, since the cases below put the value itself into the
    // message.
    if (value.secret) return kind_form(value);
    switch (value.kind) {
        case Kind::null:
            return "null";
        case Kind::boolean:
            // The node's own text is preferred, so a message shows the spelling it holds; the
            // computed form serves nodes with empty text.
            return shortened(value.text.empty() ? (value.boolean ? "true" : "false") : value.text);
        case Kind::integer:
            return value.text.empty() ? shortened(value.integer().get_str(10))
                                      : shortened(value.text);
        case Kind::floating:
            return value.text.empty() ? shortened(float_text(value.floating()))
                                      : shortened(value.text);
        case Kind::string:
            return quoted(value.text);
        case Kind::sequence:
        case Kind::mapping:
            return kind_form(value);
    }
    return {};
}

std::string number_form(const mpz_class& value) {
    return shortened(value.get_str(10));
}

bool is_secret(std::string_view key) noexcept {
    // The match is exact and case-sensitive, on the whole key.
    return key == "mnemonic" || key == "validator_mnemonic" || key == "secretKey" ||
           key == "keystore_password";
}

std::string kind_form(const Node& value) {
    return std::string(kind_name(value.kind, KindWords::configuration));
}

}  // namespace vardel::config
