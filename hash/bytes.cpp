#include "hash/bytes.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/text/hex.hpp"

namespace vardel::hash {
namespace {

/// The value of each byte as a hex digit, -1 for a byte that is none.
constexpr std::array<std::int8_t, 256> HEX_VALUES = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (std::size_t i = 0; i < 10; ++i)
        values['0' + i] = static_cast<std::int8_t>(i);
    for (std::size_t i = 0; i < 6; ++i) {
        values['a' + i] = static_cast<std::int8_t>(10 + i);
        values['A' + i] = static_cast<std::int8_t>(10 + i);
    }
    return values;
}();

}  // namespace

std::string quantity_text(std::string_view minimal_bytes) {
    if (minimal_bytes.empty()) return "0x0";
    std::string text = hex_text(minimal_bytes);
    if (text[2] == '0') text.erase(2, 1);
    return text;
}

Bytes without_leading_zeros(Bytes bytes) {
    bytes.erase(0, std::min(bytes.find_first_not_of('\0'), bytes.size()));
    return bytes;
}

std::string_view word_quantity(const Hash32& word) noexcept {
    const std::string_view bytes = byte_view(word);
    return bytes.substr(std::min(bytes.find_first_not_of('\0'), bytes.size()));
}

int hex_digit_value(char c) noexcept {
    return HEX_VALUES[static_cast<unsigned char>(c)];
}

bool decode_hex(std::string_view digits, Bytes& out) {
    out.resize((digits.size() + 1) / 2);
    auto* byte = reinterpret_cast<unsigned char*>(out.data());
    const char* digit = digits.data();
    const char* const end = digit + digits.size();
    // Any invalid digit makes `invalid` negative; checked once at the end (code runs to
    // megabytes, and this loop is most of the time spent on it).
    int invalid = 0;
    if (digits.size() % 2 == 1) {  // an odd count starts in the low half
        const int low = hex_digit_value(*digit++);
        invalid |= low;
        *byte++ = static_cast<unsigned char>(low);
    }
    for (; digit != end; digit += 2) {
        const int high = hex_digit_value(digit[0]);
        const int low = hex_digit_value(digit[1]);
        invalid |= high | low;
        *byte++ = static_cast<unsigned char>((high << 4) | low);
    }
    return invalid >= 0;
}

}  // namespace vardel::hash
