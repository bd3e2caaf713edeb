/*
 * Reads a written value as each of several clients would and checks that they agree.
 * agreed_reading looks up a rule per client and field kind, read_by settles the JSON kind, and
 * read_text passes the text to that rule's helper, which returns a number, bytes or a refusal. The
 * first client's reading is the reference: a difference is reported at the file, a refusal shared
 * by all at the value. read_plain_hex is the short way for text that the rules read alike; what it
 * declines needs agreed_reading for a verdict.
 */
#include "core/execution/client_readings.hpp"

#include <algorithm>
#include <cstddef>

#include "core/text/ascii.hpp"
#include "core/text/nethermind_number.hpp"
#include "core/text/quoted.hpp"

namespace vardel::execution {
namespace {

constexpr std::size_t KINDS = 7;
constexpr std::size_t WORD_DIGITS = 64;
constexpr std::size_t UINT64_BITS = 64;
constexpr int HEX = 16;
constexpr int DECIMAL = 10;
constexpr int OCTAL = 8;

using enum ReadingRule;

// Geth: core/genesis.go reads balances as math.HexOrDecimal256, nonces and the header's numbers
// as math.HexOrDecimal64 or HexOrDecimal256, storage through storageJSON (hex, "0x" trimmed,
// hex.Decode: an even digit count) and code as hexutil.Bytes ("0x" required).
// Besu: GenesisReader's parseBalance ("0x" then lenient hex, else BigInteger), parseUnsignedLong
// for nonces (always hex), UInt256.fromHexString for storage and lenient hex for code;
// GenesisConfig reads timestamp, gasLimit and baseFeePerGas with Long.decode and difficulty,
// nonce and the blob gas fields as hex.
// Nethermind: its UInt256 reader for every number ("0x" hex, decimal when the text does not
// start with 0, else the whole text as hex; JSON numbers up to 64 bits) and Bytes.FromHexString
// for storage and code.
constexpr ReadingRule RULES[3][KINDS] = {
    // balance, nonce, storage key, storage value, code, header number, header word
    {hex_or_decimal, hex_or_decimal, even_word, even_word, prefixed_data, hex_or_decimal,
     hex_or_decimal},
    {prefixed_hex_or_decimal, always_hex, lenient_word, lenient_word, lenient_data, java_decode,
     always_hex},
    {decimal_else_hex, decimal_else_hex, lenient_word, lenient_word, lenient_data, decimal_else_hex,
     decimal_else_hex},
};

// The bound on the value refuses "8" in octal and "a" in decimal. An empty text passes, so
// number() tests for that first.
bool all_of_base(std::string_view digits, int base) {
    return std::all_of(digits.begin(), digits.end(), [base](char c) {
        const int value = hex_digit_value(c);
        return value >= 0 && value < base && (base == HEX || is_digit(c));
    });
}

// `reason` is a noun phrase naming what was expected, because agreed_reading puts it after "must
// be".
Reading refused(std::string reason) {
    Reading reading;
    reading.refusal = std::move(reason);
    return reading;
}

Reading number(std::string_view digits, int base, std::string_view expected) {
    if (digits.empty() || !all_of_base(digits, base)) return refused(std::string(expected));
    Reading reading;
    reading.read = true;
    // Digits are checked: mpz_set_str would also skip white space.
    reading.number.set_str(std::string(digits), base);
    return reading;
}

// The number keeps its default, which mpz_class makes 0.
Reading zero() {
    Reading reading;
    reading.read = true;
    return reading;
}

// Where a rule passes false for `either_case`, "0X10" counts as unprefixed and its X then fails
// the digit check.
bool has_prefix(std::string_view text, bool either_case) {
    return text.size() >= 2 && text[0] == '0' &&
           (text[1] == 'x' || (either_case && text[1] == 'X'));
}

// Digits are counted as written, so 65 of them are refused even when the first is a zero. "0x" and
// the empty text are zero. With `even_only`, "0x1" is refused where the lenient rule reads 1.
Reading word(std::string_view text, bool either_case, bool even_only) {
    const std::string_view digits = has_prefix(text, either_case) ? text.substr(2) : text;
    if (digits.size() > WORD_DIGITS) return refused("hex of at most 32 bytes");
    if (even_only && digits.size() % 2 != 0) return refused("an even number of hex digits");
    if (digits.empty()) return zero();
    return number(digits, HEX, "hex text");
}

// An empty text is no bytes, even when the prefix is required. An odd count gets a zero nibble in
// front under the lenient rule, so "0xabc" is the bytes 0a bc; the strict rule refuses it.
Reading data(std::string_view text, bool prefix_required) {
    const bool prefixed = has_prefix(text, true);
    if (prefix_required && !prefixed && !text.empty()) return refused("hex text starting with 0x");
    const std::string_view digits = prefixed ? text.substr(2) : text;
    if (prefix_required && digits.size() % 2 != 0) return refused("an even number of hex digits");
    Reading reading;
    // decode_hex leaves its output unspecified on failure, so a fresh refusal is returned instead
    // of `reading`.
    if (!decode_hex(digits, reading.bytes)) return refused("hex text");
    reading.read = true;
    return reading;
}

// The order of the tests matters: "0x10" also starts with 0 and would be taken for octal if that
// test came first. "0x10" and "#10" are 16, "010" is 8 and "10" is 10; "08" is refused. A lone "0"
// is too short for the octal test and is read as decimal.
Reading java_decoded(std::string_view text) {
    if (has_prefix(text, true)) return number(text.substr(2), HEX, "a number");
    if (!text.empty() && text[0] == '#') return number(text.substr(1), HEX, "a number");
    if (text.size() > 1 && text[0] == '0') return number(text.substr(1), OCTAL, "a number");
    return number(text, DECIMAL, "a number");
}

Reading nethermind_reading(const WrittenValue& value) {
    if (value.kind == json::Kind::integer) {
        // The limit holds for JSON numbers alone: 2^64 needs 65 bits and is refused here, while
        // the same digits in a string go to nethermind_number below.
        Reading reading = number(value.text, DECIMAL, "a number");
        if (reading.read && mpz_sizeinbase(reading.number.get_mpz_t(), 2) > UINT64_BITS)
            return refused("a JSON number of at most 64 bits");
        return reading;
    }
    std::optional<mpz_class> number = nethermind_number(value.text);
    if (!number) return refused("a number");
    Reading reading;
    reading.read = true;
    reading.number = std::move(*number);
    return reading;
}

// The first two rules are opposites at the edges: hex_or_decimal takes an empty text as zero and
// refuses a bare "0x", while prefixed_hex_or_decimal refuses the empty text and takes "0x" as
// zero.
Reading read_text(ReadingRule rule, const WrittenValue& value) {
    const std::string_view text = value.text;
    switch (rule) {
        case hex_or_decimal:
            if (text.empty()) return zero();
            return has_prefix(text, true) ? number(text.substr(2), HEX, "a number")
                                          : number(text, DECIMAL, "a number");
        case prefixed_hex_or_decimal:
            if (has_prefix(text, false))
                return text.size() == 2 ? zero() : number(text.substr(2), HEX, "a number");
            return number(text, DECIMAL, "a number");
        case always_hex:
            // The prefix is optional and changes nothing: "10" and "0x10" are both 16, where
            // hex_or_decimal reads 10 and 16.
            return number(has_prefix(text, true) ? text.substr(2) : text, HEX, "a number");
        case java_decode:
            return java_decoded(text);
        case decimal_else_hex:
            return nethermind_reading(value);
        case even_word:
            return word(text, false, true);
        case lenient_word:
            return word(text, true, false);
        case prefixed_data:
            return data(text, true);
        case lenient_data:
            return data(text, false);
    }
    return refused("a value");
}

}  // namespace

// The numeric values of the enums index RULES, so the order of Client must match its rows and that
// of FieldKind its columns.
ReadingRule reading_rule(Client client, FieldKind kind) noexcept {
    return RULES[static_cast<std::size_t>(client)][static_cast<std::size_t>(kind)];
}

std::string_view client_name(Client client) noexcept {
    switch (client) {
        case Client::geth:
            return "Geth";
        case Client::besu:
            return "Besu";
        case Client::nethermind:
            return "Nethermind";
    }
    return "a client";
}

// Two refusals are equal whatever their reasons, so clients that all refuse a value count as
// agreeing. Bytes are compared as well as numbers, which keeps codes that differ just in leading
// zero bytes apart.
bool Reading::operator==(const Reading& other) const {
    if (read != other.read) return false;
    return !read || (number == other.number && bytes == other.bytes);
}

// Kinds other than string and integer carry no text; read_by refuses them by kind.
WrittenValue WrittenValue::of(JsonNode node) {
    switch (node.kind()) {
        case json::Kind::string:
            return {json::Kind::string, std::string(node.text())};
        case json::Kind::integer:
            return {json::Kind::integer, node.integer().get_str()};
        default:
            return {node.kind(), {}};
    }
}

std::string WrittenValue::shown() const {
    if (kind == json::Kind::string) return quoted(text);
    if (kind == json::Kind::integer) return shortened(text);
    return std::string(kind_name(kind));
}

// Under always_hex a JSON number goes through its decimal text, so an unquoted nonce 10 is 16 for
// Besu but 10 for Geth.
Reading read_by(ReadingRule rule, const WrittenValue& value) {
    if (value.kind == json::Kind::integer) {
        // A negative number is no quantity for any client.
        if (!value.text.empty() && value.text[0] == '-')
            return refused("a number that is not negative");
        // Geth's and Nethermind's readers take a JSON number as the number it is; Besu reads
        // its text as it reads a string.
        if (rule == hex_or_decimal) return number(value.text, DECIMAL, "a number");
    } else if (value.kind != json::Kind::string) {
        return refused(std::string(kind_name(json::Kind::string)));
    }
    return read_text(rule, value);
}

std::string reading_text(const Reading& reading, FieldKind kind) {
    if (!reading.read) return "unreadable";
    if (kind == FieldKind::code) return std::to_string(reading.bytes.size()) + " bytes";
    if (kind == FieldKind::storage_key || kind == FieldKind::storage_value)
        return "0x" + reading.number.get_str(HEX);
    return reading.number.get_str(DECIMAL);
}

// False means that the text is not plain, not that it is invalid, and `out` must then be ignored.
// A bare "0x" is declined because the rules differ on it. Leading zero bytes are kept: "0x0001"
// gives 00 01.
bool read_plain_hex(std::string_view text, FieldKind kind, std::span<const Client> clients,
                    Bytes& out) {
    if (!has_prefix(text, false) || text.size() == 2) return false;
    const std::string_view digits = text.substr(2);
    // Every rule reads "0x" and hex digits as their hex value; words and data limit the count.
    for (const Client client : clients) {
        const ReadingRule rule = reading_rule(client, kind);
        if ((rule == even_word || rule == lenient_word) && digits.size() > WORD_DIGITS)
            return false;
        if ((rule == even_word || rule == prefixed_data) && digits.size() % 2 != 0) return false;
    }
    return decode_hex(digits, out);
}

// `clients` must not be empty, as front() of an empty span is undefined. A nonce "10" read by Geth
// and Besu fails with 10 for one and 16 for the other.
Reading agreed_reading(const WrittenValue& value, FieldKind kind, std::span<const Client> clients,
                       const Place& file, std::string_view subject, std::string_view field,
                       const Place& where) {
    Reading first = read_by(reading_rule(clients.front(), kind), value);
    for (const Client client : clients.subspan(1)) {
        Reading other = read_by(reading_rule(client, kind), value);
        if (other == first) continue;
        const Client a = clients.front();
        file.fail(std::string(client_name(a)) + " and " + std::string(client_name(client)) +
                  " read " + std::string(subject) + " differently: " + std::string(field) + " " +
                  value.shown() + " is " + reading_text(first, kind) + " for " +
                  std::string(client_name(a)) + ", " + reading_text(other, kind) + " for " +
                  std::string(client_name(client)));
    }
    // Tested after the comparison, so a value that one client reads and another refuses is
    // reported as a disagreement; here a refusal is shared by all, and the first client's reason
    // stands for them.
    if (!first.read) where.fail("must be " + first.refusal + ", not " + value.shown());
    return first;
}

// Just the reading's number is used, so `kind` must be one whose rules give a number, not bytes.
// `max_bytes` plays no part in the readings, so a disagreement over an oversized value is reported
// before its size.
Bytes agreed_header_quantity(const WrittenValue& value, FieldKind kind, std::string_view field,
                             const Place& at, const Readers& readers, std::size_t max_bytes) {
    const Reading reading =
        agreed_reading(value, kind, readers.clients, readers.file, "the header", field, at);
    return checked_quantity(reading.number, at, max_bytes);
}

}  // namespace vardel::execution
