// Reading the values of a genesis file that every client reads alike: keys matched ignoring
// case, hashes and addresses as hex text, the fork numbers of a config. The values that clients
// read by rules of their own are in client_readings.hpp.
// Every failure names the file and the path of keys to the value.
#pragma once

#include <gmpxx.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/execution/bytes.hpp"
#include "core/execution/json_source.hpp"

namespace vardel::execution {

/// Where a value sits: the file, then the keys that lead to it. A place refers to its parent
/// and to the key text, so both must outlive it; the text is only built for a diagnostic.
class Place {
public:
    explicit Place(std::string_view file) noexcept : key_(file) {}
    Place(const Place& parent, std::string_view key) noexcept : parent_(&parent), key_(key) {}

    /// "file: key.key.key", or just the file.
    std::string text() const;

    /// Throws Failure "<place>: <what>".
    [[noreturn]] void fail(std::string_view what) const;

private:
    const Place* parent_ = nullptr;
    std::string_view key_;
};

/// The member `name` of `object`, matched ignoring ASCII case as Geth and Besu match keys; a null
/// value counts as absent. Two members that match (mixHash and mixhash) fail.
std::optional<JsonNode> find_field(JsonNode object, std::string_view name, const Place& where);

/// `node` when it is an object; fails otherwise.
JsonNode need_object(JsonNode node, const Place& where);

/// A non-negative integer of any size: "0x" and hex digits, decimal digits, or a JSON integer.
mpz_class read_integer(JsonNode node, const Place& where);

/// `n` (not negative) as big-endian bytes without leading zeros, of at most `max_bytes` bytes.
Bytes checked_quantity(const mpz_class& n, const Place& where, std::size_t max_bytes);

/// Hex text (with or without 0x) of at most `size` bytes, left-padded with zeros to `size`.
Bytes read_fixed_hex(JsonNode node, const Place& where, std::size_t size);

/// Hex text (with or without 0x) of any even number of digits: code, extra data.
Bytes read_hex_data(JsonNode node, const Place& where);

/// An account key: 40 hex digits with or without 0x, in any case.
Address read_address(std::string_view key, const Place& where);

}  // namespace vardel::execution
