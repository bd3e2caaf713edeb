// How each client turns the text of a genesis file's values into numbers and bytes: one table,
// per client and kind of value, of the rules their readers apply. Geth and Besu read the
// `config`/`alloc` format, Nethermind the chainspec; a value that two clients read differently
// makes one file describe two chains.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/execution/bytes.hpp"
#include "core/execution/fields.hpp"
#include "core/execution/json_source.hpp"

namespace vardel::execution {

enum class Client : std::uint8_t { geth, besu, nethermind };

/// The clients that read the Geth and Besu genesis format (windrel's and quarnel's output).
inline constexpr Client GETH_FORMAT_CLIENTS[] = {Client::geth, Client::besu};
/// The clients that read the chainspec format (ovalith's output).
inline constexpr Client CHAINSPEC_CLIENTS[] = {Client::nethermind};

/// The kinds of value whose reading differs between clients.
enum class FieldKind : std::uint8_t {
    balance,
    nonce,
    storage_key,
    storage_value,
    code,
    header_number,  ///< timestamp, gas limit, base fee
    header_word,    ///< difficulty, the seal's nonce, blob gas used, excess blob gas
};

/// How a client reads a value's text.
enum class ReadingRule : std::uint8_t {
    hex_or_decimal,           ///< "0x"/"0X" then hex, else decimal; "" is 0; integers as written
    prefixed_hex_or_decimal,  ///< "0x" then hex (odd digits allowed, none is 0), else decimal
    always_hex,               ///< hex with or without "0x" in either case; integers' digits too
    java_decode,              ///< "0x", "0X" or "#" then hex, a leading 0 octal, else decimal
    decimal_else_hex,         ///< "0x" then hex; decimal unless it starts with 0; else all hex
    even_word,                ///< hex of at most 32 bytes, "0x" optional, an even digit count
    lenient_word,             ///< hex of at most 32 bytes, "0x"/"0X" optional, any digit count
    prefixed_data,            ///< "0x"/"0X" and an even number of hex digits
    lenient_data,             ///< hex bytes, "0x"/"0X" optional, any digit count
};

/// The rule `client` applies to a value of `kind`: the table.
ReadingRule reading_rule(Client client, FieldKind kind) noexcept;

/// "Geth", "Besu", "Nethermind".
std::string_view client_name(Client client) noexcept;

/// What one client makes of a value: a number (numbers and words), bytes (code), or nothing,
/// with the reason it refuses the text.
struct Reading {
    bool read = false;
    mpz_class number;
    Bytes bytes;
    std::string refusal;

    bool operator==(const Reading& other) const;
};

/// A value as the file writes it: a string's text, or an integer's decimal digits, or another
/// kind of JSON value (which every rule refuses).
struct WrittenValue {
    json::Kind kind = json::Kind::string;
    std::string text;

    static WrittenValue of(JsonNode node);
    static WrittenValue key(std::string_view text) {
        return {json::Kind::string, std::string(text)};
    }

    /// The text quoted, the digits of an integer, or the kind ("an object").
    std::string shown() const;
};

/// `value` read by `rule`. Rules that read text read an integer by its decimal digits, as
/// clients that take a JSON number's text do.
Reading read_by(ReadingRule rule, const WrittenValue& value);

/// The reading as a diagnostic shows it: a number in decimal (words in hex), code by its
/// length, a refusal as "unreadable".
std::string reading_text(const Reading& reading, FieldKind kind);

/// The bytes that `text` spells when it is "0x" and hex digits that every client of `clients`
/// reads as the hex they are, as a value of `kind`: the common case, read once instead of once
/// per client. Returns false for any other text, which agreed_reading then reads.
bool read_plain_hex(std::string_view text, FieldKind kind, std::span<const Client> clients,
                    Bytes& out);

/// The clients that read a file, and the file for diagnostics about their readings.
struct Readers {
    std::span<const Client> clients;
    const Place& file;
};

/// A value of the header, `field` at `at`, as every client of `readers` reads it: a quantity
/// of at most `max_bytes` bytes, big-endian without leading zeros. Fails as agreed_reading
/// does, and at `at` for a larger number.
Bytes agreed_header_quantity(const WrittenValue& value, FieldKind kind, std::string_view field,
                             const Place& at, const Readers& readers, std::size_t max_bytes);

/// `value` read by every client of `clients`: the common reading. Fails naming the file,
/// `subject` (such as "account 0x…" or "the header"), the field and each client's reading when
/// two clients read it differently, and at `where` with the first client's reason when every
/// client refuses it.
Reading agreed_reading(const WrittenValue& value, FieldKind kind, std::span<const Client> clients,
                       const Place& file, std::string_view subject, std::string_view field,
                       const Place& where);

}  // namespace vardel::execution
