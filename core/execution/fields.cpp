/*
 * Turns the JSON values of a genesis file into numbers, addresses and byte strings, or throws a
 * Failure that says where the bad value sits. The hex readers strip an optional 0x before they
 * decode, and hand a complaint to the Place passed along with the value. Place::fail does not
 * return, so the code after a check can rely on what was checked. Places form a chain from the
 * value up to the file.
 */
#include "core/execution/fields.hpp"

#include <algorithm>
#include <vector>

#include "core/failure.hpp"
#include "core/text/ascii.hpp"
#include "core/text/hex.hpp"
#include "core/text/quoted.hpp"

namespace vardel::execution {
namespace {

std::string shown(JsonNode node) {
    return node.kind() == json::Kind::string ? quoted(node.text())
                                             : std::string(kind_name(node.kind()));
}

std::string_view without_hex_prefix(std::string_view text) noexcept {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    return text;
}

bool all_decimal(std::string_view text) noexcept {
    return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

constexpr std::string_view NUMBER_FORMS = "must be 0x hex text, decimal text or an integer";

// The bit length rounded up to whole bytes sizes the buffer: 256 has 9 bits, so it takes 2 bytes,
// 01 00. Zero becomes the empty string. mpz_export ignores the sign, so callers must rule out
// negative numbers.
Bytes bytes_of(const mpz_class& n) {
    if (n == 0) return {};
    Bytes bytes((mpz_sizeinbase(n.get_mpz_t(), 2) + 7) / 8, '\0');
    std::size_t written = 0;
    mpz_export(bytes.data(), &written, 1, 1, 1, 0, n.get_mpz_t());
    bytes.resize(written);
    return bytes;
}

std::string_view need_text(JsonNode node, const Place& where, std::string_view what) {
    if (node.kind() != json::Kind::string)
        where.fail("must be " + std::string(what) + ", not " + shown(node));
    return node.text();
}

/// Hex text (with or without 0x) of at most `size` bytes, left-padded with zeros.
Bytes read_fixed_hex_text(std::string_view text, const Place& where, std::size_t size) {
    const std::string_view digits = without_hex_prefix(text);
    Bytes bytes;
    if (!decode_hex(digits, bytes)) where.fail("must be hex text, not " + quoted(text));
    if (bytes.size() > size)
        where.fail("must be at most " + std::to_string(size) + " bytes, not " +
                   std::to_string(digits.size()) + " hex digits");
    // The size check has to come first, since this unsigned subtraction would wrap for longer
    // input. With size 4, 0x0102 becomes 00 00 01 02.
    bytes.insert(0, size - bytes.size(), '\0');
    return bytes;
}

}  // namespace

std::string Place::text() const {
    std::vector<std::string_view> keys;
    const Place* place = this;
    // The walk goes from the value up to the file, so keys are gathered innermost first and joined
    // in reverse: file g.json with keys config and chainId gives "g.json: config.chainId".
    for (; place->parent_ != nullptr; place = place->parent_)
        keys.push_back(place->key_);
    std::string text(place->key_);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
        text += (key == keys.rbegin() ? ": " : ".") + std::string(*key);
    return text;
}

void Place::fail(std::string_view what) const {
    throw Failure(text() + ": " + std::string(what));
}

std::optional<JsonNode> find_field(JsonNode object, std::string_view name, const Place& where) {
    std::optional<JsonMember> found;
    // The loop goes on after a match so that a second spelling of the key is noticed. Null is only
    // looked at afterwards, so a null mixHash beside a mixhash still fails.
    for (const JsonMember member : object.members()) {
        if (!equal_ignoring_case(member.key, name)) continue;
        if (found)
            where.fail("holds both " + std::string(found->key) + " and " + std::string(member.key) +
                       ", which clients read as one key");
        found = member;
    }
    if (!found || found->value.is_null()) return std::nullopt;
    return found->value;
}

JsonNode need_object(JsonNode node, const Place& where) {
    if (!node.is_object()) where.fail("must be an object, not " + shown(node));
    return node;
}

mpz_class read_integer(JsonNode node, const Place& where) {
    if (node.kind() == json::Kind::integer) {
        if (node.integer() < 0) where.fail("must not be negative");
        return node.integer();
    }
    if (node.kind() != json::Kind::string)
        where.fail(std::string(NUMBER_FORMS) + ", not " + shown(node));
    const std::string_view text = node.text();
    const std::string_view digits = without_hex_prefix(text);
    mpz_class n;
    // A shorter view means that a prefix was stripped. A bare "0x" is refused in this branch, and
    // the empty string in the other one by all_decimal.
    if (digits.size() < text.size()) {
        Bytes bytes;
        if (digits.empty() || !decode_hex(digits, bytes))
            where.fail(std::string(NUMBER_FORMS) + ", not " + quoted(text));
        mpz_import(n.get_mpz_t(), bytes.size(), 1, 1, 1, 0, bytes.data());
    } else {
        if (!all_decimal(text)) where.fail(std::string(NUMBER_FORMS) + ", not " + quoted(text));
        // The explicit base keeps a leading zero decimal: "010" is 10, where base 0 would read it
        // as octal 8.
        n.set_str(std::string(text), 10);
    }
    return n;
}

Bytes checked_quantity(const mpz_class& n, const Place& where, std::size_t max_bytes) {
    Bytes bytes = bytes_of(n);
    // With max_bytes 8, 2^64 takes 9 bytes and fails as not fitting in 64 bits.
    if (bytes.size() > max_bytes)
        where.fail("must fit in " + std::to_string(8 * max_bytes) + " bits, not " +
                   quantity_text(bytes));
    return bytes;
}

Bytes read_fixed_hex(JsonNode node, const Place& where, std::size_t size) {
    return read_fixed_hex_text(need_text(node, where, "hex text"), where, size);
}

Bytes read_hex_data(JsonNode node, const Place& where) {
    const std::string_view digits = without_hex_prefix(need_text(node, where, "hex text"));
    Bytes bytes;
    if (!decode_hex(digits, bytes)) where.fail("must be hex text, not " + quoted(node.text()));
    if (digits.size() % 2 != 0) where.fail("has an odd number of hex digits");
    return bytes;
}

Address read_address(std::string_view key, const Place& where) {
    const std::string_view digits = without_hex_prefix(key);
    Address address{};
    if (!hex_digits_to_bytes(digits, address))
        where.fail("an account key must be 40 hex digits, with or without 0x");
    return address;
}

}  // namespace vardel::execution
