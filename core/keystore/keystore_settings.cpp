/*
 * Reads the keystore settings from the configuration: KDF, cost, validator ranges and password.
 * read_settings runs the readers in turn and returns nothing when no password is set, though
 * mistakes in the other settings are still reported then. A bad value is thrown as a Failure that
 * begins with its place in the configuration. The settings then expand into the validator indexes
 * to write keystores for, and signing_path gives the derivation path of each.
 */
#include <algorithm>
#include <charconv>
#include <numeric>

#include "core/failure.hpp"
#include "core/keystore/keystore.hpp"
#include "core/text/ascii.hpp"

namespace vardel::keystore {
namespace {

constexpr std::string_view PASSWORD_KEY = "keystore_password";
constexpr std::string_view KDF_KEY = "keystore_kdf";
constexpr std::string_view COST_KEY = "keystore_kdf_cost";
constexpr std::string_view RANGES_KEY = "keystore_ranges";
// A range's name becomes a folder: a short name of letters, digits, '.', '_' and '-' that is not
// hidden and cannot climb out of the keys folder.
constexpr std::size_t MAX_RANGE_NAME = 64;

// Without the setting the KDF is PBKDF2. Only the exact lower-case names are accepted.
Kdf read_kdf(const config::Document& config) {
    if (!config.is_set(KDF_KEY)) return Kdf::pbkdf2;
    const config::Node& node = config.need(KDF_KEY);
    if (node.kind == config::Kind::string && node.text == "pbkdf2") return Kdf::pbkdf2;
    if (node.kind == config::Kind::string && node.text == "scrypt") return Kdf::scrypt;
    throw Failure(config.locate(KDF_KEY, node) + ": must be pbkdf2 or scrypt, not " +
                  config::diagnostic_form(node));
}

// Checks only that the cost is positive and fits 32 bits. Scrypt's power-of-two rule depends on
// the KDF, so read_settings applies it once both are known.
std::uint32_t read_cost(const config::Document& config) {
    if (!config.is_set(COST_KEY)) return KdfChoice::DEFAULT_COST;
    const config::Node& node = config.need(COST_KEY);
    const std::string where = config.locate(COST_KEY, node);
    const mpz_class cost = config::integer_conversion(node, where);
    if (cost <= 0 || cost > UINT32_MAX)
        throw Failure(where + ": must be a positive integer up to " + std::to_string(UINT32_MAX) +
                      ", not " + config::number_form(cost));
    return static_cast<std::uint32_t>(cost.get_ui());
}

// Bytes from 0x80 up are not judged here, because alone they are just parts of a UTF-8 character;
// read_password looks for the C1 controls as pairs.
bool is_control_byte(unsigned char byte) noexcept {
    return byte <= 0x1f || byte == 0x7f;
}

// The password goes into files that each client reads its own way: Lodestar and Lighthouse strip
// surrounding white space and line breaks, Prysm takes the file as it is. A password that none of
// them can change reads the same everywhere. Nothing of it appears in a message.
std::string read_password(const config::Document& config) {
    const config::Node& node = config.need(PASSWORD_KEY);
    const std::string where = config.locate(PASSWORD_KEY, node);
    if (node.kind != config::Kind::string)
        throw Failure(where + ": must be text in quotes, not " + config::kind_form(node));
    const std::string_view text = node.text;
    if (text.empty()) throw Failure(where + ": must not be empty");
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // U+0085 arrives as 0xC2 0x85 and is refused, while U+00A9, 0xC2 0xA9, passes because its
    // second byte is above 0x9f. The length test keeps a final 0xC2 from reading past the end.
    for (std::size_t i = 0; i < text.size(); ++i) {
        // C1 controls are U+0080 to U+009F, 0xC2 0x80 to 0xC2 0x9F in UTF-8.
        const bool c1 = bytes[i] == 0xc2 && i + 1 < text.size() && bytes[i + 1] <= 0x9f;
        if (is_control_byte(bytes[i]) || c1)
            throw Failure(where +
                          ": must not hold control characters (line breaks, tabs), which "
                          "EIP-2335 removes before the KDF");
    }
    // Only the space needs this test: tabs and line breaks have been refused anywhere in the text
    // by the loop above.
    if (text.front() == ' ' || text.back() == ' ')
        throw Failure(where +
                      ": must not begin or end with a space, which some clients strip from their "
                      "password files");
    return std::string(text);
}

// Refusing a leading '.' rules out "." and ".." as well as hidden names, and '/' is not among the
// allowed characters.
bool is_range_name(std::string_view name) noexcept {
    return !name.empty() && name.size() <= MAX_RANGE_NAME && name.front() != '.' &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return is_digit(c) || (to_lower(c) >= 'a' && to_lower(c) <= 'z') || c == '.' ||
                      c == '_' || c == '-';
           });
}

// Decimal digits alone, as FIRST and LAST are written: no sign, no space.
bool parse_index(std::string_view digits, std::uint64_t& value) noexcept {
    // Ten digits are enough for 4294967295, the largest 32-bit value, and cannot overflow the
    // 64-bit result.
    if (digits.empty() || digits.size() > 10) return false;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end test refuses trailing characters: in "1-2-3" the part after the first dash is "2-3",
    // where parsing stops at the second dash.
    return error == std::errc() && end == digits.data() + digits.size();
}

// A range with its place in the configuration, kept so that an overlap, found only after all
// ranges are read, can still be reported where it was written.
struct PlacedRange {
    ValidatorRange range;
    std::string where;
};

PlacedRange read_range(const config::Document& config, const config::Member& member,
                       std::uint32_t validator_count) {
    const config::Node& key = *member.key;
    if (key.kind != config::Kind::string || !is_range_name(key.text))
        throw Failure(config.locate(RANGES_KEY, key) + ": the name " +
                      config::diagnostic_form(key) +
                      " must be up to 64 letters, digits, '.', '_' or '-', not starting with '.'");
    PlacedRange placed;
    placed.range.name = std::string(key.text);
    placed.where = config.locate(RANGES_KEY, *member.value) + ": " + placed.range.name;
    const config::Node& value = *member.value;
    // A value that is not a string is treated as empty text, which has no dash and so gets the
    // FIRST-LAST message below.
    const std::string_view text = value.kind == config::Kind::string ? value.text : "";
    const std::size_t dash = text.find('-');
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    if (dash == std::string_view::npos || !parse_index(text.substr(0, dash), first) ||
        !parse_index(text.substr(dash + 1), last))
        throw Failure(placed.where + ": must be FIRST-LAST, two validator indexes, not " +
                      config::diagnostic_form(value));
    // Equal ends are fine: "5-5" is the single validator 5.
    if (first > last)
        throw Failure(placed.where + ": " + std::string(text) + " ends before it begins");
    // Testing last is enough, since first is not above it by now. It also makes the casts below
    // lossless, as validator_count is itself a 32-bit number.
    if (last >= validator_count)
        throw Failure(placed.where + ": " + std::string(text) +
                      " is not within the validators, 0-" + std::to_string(validator_count - 1));
    placed.range.first = static_cast<std::uint32_t>(first);
    placed.range.last = static_cast<std::uint32_t>(last);
    return placed;
}

// An absent setting gives an empty list, which KeystoreSettings::validators takes as all
// validators; a mapping that is present but empty is refused.
std::vector<ValidatorRange> read_ranges(const config::Document& config,
                                        std::uint32_t validator_count) {
    if (!config.is_set(RANGES_KEY)) return {};
    const config::Node& node = config.need(RANGES_KEY);
    if (node.kind != config::Kind::mapping || node.members().empty())
        throw Failure(config.locate(RANGES_KEY, node) +
                      ": must be a mapping from a name to FIRST-LAST, not " +
                      config::diagnostic_form(node));
    std::vector<PlacedRange> placed;
    for (const config::Member& member : node.members())
        placed.push_back(read_range(config, member, validator_count));
    // Positions are sorted instead of the ranges, so placed keeps the order of the file, which
    // both the overlap message and the result need.
    std::vector<std::size_t> order(placed.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return placed[a].range.first < placed[b].range.first;
    });
    // Neighbours in order of first index are enough: if each range starts after the one before it
    // ends, no two ranges can overlap. Both ends are included, so 0-9 and 9-12 collide at 9.
    for (std::size_t i = 1; i < order.size(); ++i) {
        const ValidatorRange& before = placed[order[i - 1]].range;
        const PlacedRange& after = placed[order[i]];
        if (after.range.first <= before.last) {
            // The range written later in the file is the one reported.
            const bool after_is_later = order[i] > order[i - 1];
            // With b: 8-15 written before a: 0-9, the order is a, b, and 8 <= 9 is an overlap. b's
            // position 0 is not above a's position 1, so a is the later one and the message says
            // that a overlaps b (8-15).
            const PlacedRange& later = after_is_later ? after : placed[order[i - 1]];
            const ValidatorRange& other = after_is_later ? before : after.range;
            throw Failure(later.where + ": overlaps " + other.name + " (" +
                          std::to_string(other.first) + "-" + std::to_string(other.last) + ")");
        }
    }
    std::vector<ValidatorRange> ranges;
    ranges.reserve(placed.size());
    for (PlacedRange& range : placed)
        ranges.push_back(std::move(range.range));
    return ranges;
}

}  // namespace

// With ranges, the indexes follow the order in which the ranges were written, not numeric order.
// No index comes twice, because read_ranges refuses overlaps.
std::vector<std::uint32_t> KeystoreSettings::validators() const {
    std::vector<std::uint32_t> indexes;
    if (ranges.empty()) {
        indexes.resize(validator_count);
        std::iota(indexes.begin(), indexes.end(), std::uint32_t{0});
        return indexes;
    }
    // The counter has 64 bits because a 32-bit one would wrap to 0 after UINT32_MAX and never pass
    // a `last` of that value.
    for (const ValidatorRange& range : ranges)
        for (std::uint64_t i = range.first; i <= range.last; ++i)
            indexes.push_back(static_cast<std::uint32_t>(i));
    return indexes;
}

std::optional<KeystoreSettings> read_settings(const config::Document& config,
                                              std::uint32_t validator_count) {
    KeystoreSettings settings;
    settings.kdf.kdf = read_kdf(config);
    settings.kdf.cost = read_cost(config);
    // Checked here only when the cost was set, so that the message can point at the setting;
    // encrypt checks whichever cost it is given again.
    if (config.is_set(COST_KEY))
        check_cost(settings.kdf, config.locate(COST_KEY, config.need(COST_KEY)));
    settings.validator_count = validator_count;
    settings.ranges = read_ranges(config, validator_count);
    // Placed after the other readers, so a wrong KDF, cost or range is reported even when no
    // password is set.
    if (!config.is_set(PASSWORD_KEY)) return std::nullopt;
    settings.password = read_password(config);
    return settings;
}

// The EIP-2334 path of a validator's signing key: the index is the account level, so validator 7
// gets a path ending in /7/0/0.
std::string signing_path(std::uint32_t index) {
    return "m/" + std::to_string(bls::PURPOSE) + "/" + std::to_string(bls::COIN_TYPE) + "/" +
           std::to_string(index) + "/0/0";
}

}  // namespace vardel::keystore
