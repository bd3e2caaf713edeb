// Hex text to bytes: every length around the sixteen-digit blocks, both cases, every bad byte.
#include "core/execution/bytes.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace vardel::execution {
namespace {

/// 0x00, 0x01, ... 0xff, 0x00, ... : every digit in every place of a block over the lengths.
Bytes counting_bytes(std::size_t count, unsigned first) {
    Bytes bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes += static_cast<char>((first + 37 * i) & 0xffU);
    return bytes;
}

TEST(DecodeHex, GivesBackTheBytesOfAnyLengthInEitherCase) {
    for (std::size_t count = 0; count <= 40; ++count) {
        for (const unsigned first : {0U, 0x9aU, 0xf0U}) {
            const Bytes bytes = counting_bytes(count, first);
            std::string digits = hex_text(bytes).substr(2);
            Bytes decoded;
            ASSERT_TRUE(decode_hex(digits, decoded)) << digits;
            EXPECT_EQ(decoded, bytes) << digits;
            for (char& c : digits)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            ASSERT_TRUE(decode_hex(digits, decoded)) << digits;
            EXPECT_EQ(decoded, bytes) << digits;
        }
    }
    // An odd count starts with a lone low nibble.
    Bytes decoded;
    ASSERT_TRUE(decode_hex("abcdef0123456789abcdef0123456789f", decoded));
    EXPECT_EQ(hex_text(decoded), "0x0abcdef0123456789abcdef0123456789f");
}

TEST(DecodeHex, RefusesEveryOtherByteAnywhere) {
    const std::string digits = hex_text(counting_bytes(20, 7)).substr(2);
    for (unsigned c = 0; c < 256; ++c) {
        if (std::isxdigit(static_cast<int>(c)) != 0) continue;
        for (std::size_t at = 0; at < digits.size(); ++at) {
            std::string bad = digits;
            bad[at] = static_cast<char>(c);
            Bytes decoded;
            EXPECT_FALSE(decode_hex(bad, decoded)) << "byte " << c << " at " << at;
            if (at > 0) {
                EXPECT_FALSE(decode_hex(std::string_view(bad).substr(1), decoded))
                    << "byte " << c << " at " << at << " of an odd count";
            }
        }
    }
}

}  // namespace
}  // namespace vardel::execution
