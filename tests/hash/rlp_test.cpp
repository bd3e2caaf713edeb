// RLP encoding against the known answers of the Ethereum wiki.
#include "core/execution/rlp.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/execution/bytes.hpp"

namespace vardel::execution {
namespace {

// Prefixes are compared byte for byte, so a wrong length or a stray leading zero shows up in the
// hex text.
TEST(Rlp, KnownAnswers) {
    const std::string cat = rlp::encode_bytes("cat");
    const std::string dog = rlp::encode_bytes("dog");
    const std::string empty_list = rlp::list({});
    // The text is 56 bytes (0x38), the shortest length that no longer fits in the first byte.
    const std::string lorem = "Lorem ipsum dolor sit amet, consectetur adipisicing elit";
    struct Case {
        const char* what;
        std::string encoded;
        const char* expected;
    };
    // rlp::list takes items that are already encoded: "cat" and "dog" take 4 bytes each, so the
    // list starts with 0xc0 + 8 = 0xc8. A lone byte below 0x80 stands for itself, so byte 0x00
    // stays 0x00, while integer 0 is the empty string, 0x80.
    const Case cases[] = {
        {"\"dog\"", dog, "0x83646f67"},
        {"[\"cat\", \"dog\"]", rlp::list({cat, dog}), "0xc88363617483646f67"},
        {"empty string", rlp::encode_bytes(""), "0x80"},
        {"empty list", empty_list, "0xc0"},
        {"integer 0", rlp::encode_integer(0), "0x80"},
        {"integer 15", rlp::encode_integer(15), "0x0f"},
        {"integer 1024", rlp::encode_integer(1024), "0x820400"},
        {"byte 0x00", rlp::encode_bytes(std::string(1, '\0')), "0x00"},
        {"byte 0x80", rlp::encode_bytes("\x80"), "0x8180"},
        {"set-theoretic three",
         rlp::list({empty_list, rlp::list({empty_list}),
                    rlp::list({empty_list, rlp::list({empty_list})})}),
         "0xc7c0c1c0c3c0c1c0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex_text(c.encoded), c.expected) << c.what;
    // A string longer than 55 bytes: 0xb8, one length byte, the bytes.
    EXPECT_EQ(rlp::encode_bytes(lorem), "\xb8\x38" + lorem);
}

TEST(Rlp, LongLengthsTakeAsManyBytesAsTheyNeed) {
    const std::string payload(1024, 'a');
    // 1024 is 0x0400, two length bytes, hence 0xb7 + 2 and 0xf7 + 2. The count of 3 keeps the
    // final zero byte in the expected string.
    EXPECT_EQ(rlp::encode_bytes(payload).substr(0, 3), std::string("\xb9\x04\x00", 3));
    EXPECT_EQ(rlp::encode_list(payload).substr(0, 3), std::string("\xf9\x04\x00", 3));
    // 55 is the last payload length held in the first byte, 0xc0 + 55 = 0xf7.
    EXPECT_EQ(rlp::encode_list(std::string(55, 'a')).substr(0, 1), "\xf7");
    EXPECT_EQ(rlp::encode_list(std::string(56, 'a')).substr(0, 2), "\xf8\x38");
}

TEST(Rlp, IntegerBytesHaveNoLeadingZeros) {
    EXPECT_EQ(rlp::integer_bytes(0), "");
    EXPECT_EQ(hex_text(rlp::integer_bytes(0x100)), "0x0100");
    EXPECT_EQ(hex_text(rlp::integer_bytes(UINT64_MAX)), "0xffffffffffffffff");
}

}  // namespace
}  // namespace vardel::execution
