#include "core/execution/bytes.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text/hex.hpp"

namespace vardel::execution {
std::string quantity_text(std::string_view minimal_bytes) {
    if (minimal_bytes.empty()) return "0x0";
    std::string text = hex_text(minimal_bytes);
    if (text[2] == '0') text.erase(2, 1);
    return text;
}

std::string_view without_leading_zeros(std::string_view bytes) noexcept {
    return bytes.substr(std::min(bytes.find_first_not_of('\0'), bytes.size()));
}

std::uint64_t word_of(std::string_view big_endian) noexcept {
    std::uint64_t n = 0;
    for (const char byte : big_endian)
        n = n << 8U | static_cast<std::uint8_t>(byte);
    return n;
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
#if defined(__SSE2__)
    // Sixteen digits at a time. A byte is a digit when it lies 0 to 9 above '0', a letter when,
    // made lowercase, it lies 0 to 5 above 'a'; the unsigned comparisons are a minimum that
    // leaves the byte as it is. Each pair of nibbles then becomes one byte in its 16-bit lane.
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i five = _mm_set1_epi8(5);
    const __m128i ten = _mm_set1_epi8(10);
    const __m128i low_byte = _mm_set1_epi16(0xff);
    __m128i all_valid = _mm_cmpeq_epi8(nine, nine);
    for (; end - digit >= 16; digit += 16, byte += 8) {
        const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digit));
        const __m128i decimal = _mm_sub_epi8(text, _mm_set1_epi8('0'));
        const __m128i letter =
            _mm_sub_epi8(_mm_or_si128(text, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
        const __m128i is_decimal = _mm_cmpeq_epi8(_mm_min_epu8(decimal, nine), decimal);
        const __m128i is_letter = _mm_cmpeq_epi8(_mm_min_epu8(letter, five), letter);
        all_valid = _mm_and_si128(all_valid, _mm_or_si128(is_decimal, is_letter));
        const __m128i nibbles = _mm_or_si128(_mm_and_si128(is_decimal, decimal),
                                             _mm_and_si128(is_letter, _mm_add_epi8(letter, ten)));
        const __m128i pairs = _mm_and_si128(
            _mm_or_si128(_mm_slli_epi16(nibbles, 4), _mm_srli_epi16(nibbles, 8)), low_byte);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(byte), _mm_packus_epi16(pairs, pairs));
    }
    if (_mm_movemask_epi8(all_valid) != 0xffff) invalid = -1;
#endif
    for (; digit != end; digit += 2) {
        const int high = hex_digit_value(digit[0]);
        const int low = hex_digit_value(digit[1]);
        invalid |= high | low;
        *byte++ = static_cast<unsigned char>((high << 4) | low);
    }
    return invalid >= 0;
}

}  // namespace vardel::execution
