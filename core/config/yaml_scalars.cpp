/*
 * Decides whether the text of a plain scalar is a null, a boolean, an integer or a float, and
 * converts the last three as it does so. Each reader matches the whole text and reports a form
 * that is not its own instead of failing, so a caller can try one after another. The order matters
 * for numbers: core_float also takes plain digits such as 12, so core_integer has to be asked
 * first. Nothing is kept between calls.
 */
#include "core/config/yaml_scalars.hpp"

#include <limits>
#include <string>

#include "core/text/ascii.hpp"
#include "core/text/decimal_float.hpp"

namespace vardel::config {

bool is_null_word(std::string_view s) noexcept {
    return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

std::optional<bool> bool_word(std::string_view s) noexcept {
    if (s == "true" || s == "True" || s == "TRUE") return true;
    if (s == "false" || s == "False" || s == "FALSE") return false;
    return std::nullopt;
}

namespace {

bool all_digits(std::string_view s, int base) noexcept {
    if (s.empty()) return false;
    for (const char c : s) {
        if (base == 8 && !(c >= '0' && c <= '7')) return false;
        if (base == 10 && !is_digit(c)) return false;
        if (base == 16 && !is_hex_digit(c)) return false;
    }
    return true;
}

// The digits must have passed all_digits for the same base, as the result of mpz_set_str is not
// looked at. The std::string copy supplies the ending NUL, which a view lacks.
mpz_class digits_value(std::string_view digits, int base) {
    mpz_class value;
    mpz_set_str(value.get_mpz_t(), std::string(digits).c_str(), base);
    return value;
}

}  // namespace

std::optional<mpz_class> core_integer(std::string_view s) {
    if (s.starts_with("0o") && all_digits(s.substr(2), 8)) return digits_value(s.substr(2), 8);
    if (s.starts_with("0x") && all_digits(s.substr(2), 16)) return digits_value(s.substr(2), 16);
    // Only decimals take a sign: -0x10 misses both prefixes, loses its sign here and then fails on
    // the x. A leading zero changes nothing, so 010 is ten.
    const bool negative = !s.empty() && s.front() == '-';
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
    if (!all_digits(s, 10)) return std::nullopt;
    mpz_class value = digits_value(s, 10);
    if (negative) value = -value;
    return value;
}

namespace {

std::size_t skip_digits(std::string_view s, std::size_t i) noexcept {
    while (i < s.size() && is_digit(s[i]))
        ++i;
    return i;
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool is_float_number(std::string_view s) noexcept {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    if (i < s.size() && s[i] == '.') {
        const std::size_t end = skip_digits(s, i + 1);
        // A leading dot needs a digit after it, while a trailing one does not: .5 and 5. pass, a
        // lone dot fails.
        if (end == i + 1) return false;
        i = end;
    } else {
        const std::size_t end = skip_digits(s, i);
        if (end == i) return false;
        i = end;
        if (i < s.size() && s[i] == '.') i = skip_digits(s, i + 1);
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        const std::size_t end = skip_digits(s, i);
        if (end == i) return false;
        i = end;
    }
    return i == s.size();
}

}  // namespace

std::optional<double> core_float(std::string_view s) {
    if (s == ".nan" || s == ".NaN" || s == ".NAN") return std::numeric_limits<double>::quiet_NaN();
    std::string_view magnitude = s;
    if (!magnitude.empty() && (magnitude.front() == '-' || magnitude.front() == '+'))
        magnitude.remove_prefix(1);
    if (magnitude == ".inf" || magnitude == ".Inf" || magnitude == ".INF") {
        const double inf = std::numeric_limits<double>::infinity();
        return s.front() == '-' ? -inf : inf;
    }
    if (!is_float_number(s)) return std::nullopt;
    if (s.front() == '+') s.remove_prefix(1);  // the double reader takes a "-" sign only
    return nearest_double(s);
}

}  // namespace vardel::config
