/*
 * Exercises Object as an ordered map from Key to Value: setting, finding, copying and comparing
 * members. Members go in through set and come back through find, which gives a null pointer for an
 * absent key, or through iteration in the order of first insertion. Sizes run from three members
 * to fifty thousand because lookup moves to a hash index as an object grows, and both ways of
 * searching must give the same answers.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "json_test_support.hpp"
#include "tests/support/keys_of.hpp"

namespace vardel::json {
namespace {

std::string numbered(std::string_view prefix, int i) {
    std::string key(prefix);
    key += std::to_string(i);
    return key;
}

TEST(JsonObject, SetReplacesInPlaceAndAppendsNewKeys) {
    // Both below and above the size where the hash index takes over.
    for (int size : {3, 8, 9, 40}) {
        Object object;
        for (int i = 0; i < size; ++i)
            object.set(numbered("k", i), i);
        object.set("k1", "replaced");
        object.set("new", true);
        // The size grows by one, not two: "k1" exists at all four sizes, so its new value takes
        // the old slot at position 1, while "new" is appended.
        ASSERT_EQ(object.size(), static_cast<std::size_t>(size) + 1) << size;
        EXPECT_EQ(object.begin()[1].value, Value("replaced")) << size;
        EXPECT_EQ(vardel::test::keys_of(object).back(), "new") << size;
        EXPECT_EQ(*object.find("k0"), Value(0)) << size;
        EXPECT_EQ(object.find("K0"), nullptr) << size;
        EXPECT_EQ(object.find("absent"), nullptr) << size;
    }
}

TEST(JsonObject, KeysMatchOnlySameKindAndIdenticalText) {
    Object object;
    // The same six keys are tried in an object of 6 members and then in one of 26.
    for (int filler = 0; filler < 2; ++filler) {
        object = Object();
        // With filler the object is large enough to use its index.
        for (int i = 0; i < filler * 20; ++i)
            object.set(numbered("f", i), i);
        object.set("0xAbC", 1);
        object.set("0xabc", 2);
        object.set(Key(Key::Kind::integer, "66"), 3);
        object.set("66", 4);
        object.set(Key(Key::Kind::null, "null"), 5);
        object.set("null", 6);
        EXPECT_EQ(object.size(), static_cast<std::size_t>(filler * 20 + 6));
        EXPECT_EQ(*object.find("0xAbC"), Value(1));
        EXPECT_EQ(*object.find("0xabc"), Value(2));
        EXPECT_EQ(*object.find(Key(Key::Kind::integer, "66")), Value(3));
        EXPECT_EQ(*object.find("66"), Value(4));
        EXPECT_EQ(*object.find(Key(Key::Kind::null, "null")), Value(5));
        // The text "null" is present under the string and null kinds, but a lookup under a third
        // kind must not match either.
        EXPECT_EQ(object.find(Key(Key::Kind::boolean, "null")), nullptr);
    }
}

TEST(JsonObject, FiftyThousandMembersStayOrderedAndFound) {
    constexpr int COUNT = 50000;
    const auto address = [](int i) {
        char text[48];
        // The text is "0x" and 40 hex digits, 42 characters and a terminator, so it fits the
        // buffer. The largest product, 50000 * 7919 = 395950000, fits an int, so the addresses
        // stay distinct.
        std::snprintf(text, sizeof text, "0x%040x", i * 7919);
        return std::string(text);
    };
    Object object;
    for (int i = 0; i < COUNT; ++i)
        object.set(address(i), i);
    // Even members get their value negated in a second pass, which must leave the size and the
    // order as they were.
    for (int i = 0; i < COUNT; i += 2)
        object.set(address(i), -i);
    ASSERT_EQ(object.size(), static_cast<std::size_t>(COUNT));
    int position = 0;
    for (const Member& member : object) {
        ASSERT_EQ(member.key.text(), address(position));
        ASSERT_EQ(member.value, Value(position % 2 == 0 ? -position : position));
        ++position;
    }
    for (int i = 0; i < COUNT; ++i) {
        const Value* value = object.find(address(i));
        ASSERT_NE(value, nullptr) << i;
        ASSERT_EQ(*value, Value(i % 2 == 0 ? -i : i));
    }
    EXPECT_EQ(object.find(address(COUNT)), nullptr);
}

TEST(JsonObject, CopiesAreEqualAndIndependent) {
    const Value original = parse_document(
        R"({"a": [1, 2.5, "x", null, true], "b": {"c": {}}, "big": 123456789012345678901234567890})",
        "t");
    Value copy = original;
    EXPECT_EQ(copy, original);
    Object large;
    for (int i = 0; i < 30; ++i)
        large.set(numbered("k", i), i);
    // The change goes into the copy, so the original must neither equal it any longer nor hold the
    // new member.
    copy.as_object().set("large", large);
    EXPECT_NE(copy, original);
    EXPECT_EQ(original.as_object().find("large"), nullptr);

    Object large_copy = large;
    large_copy.set("k29", "changed");
    large_copy.set("k30", 30);
    EXPECT_EQ(*large.find("k29"), Value(29));
    EXPECT_EQ(large.find("k30"), nullptr);
    EXPECT_EQ(*large_copy.find("k29"), Value("changed"));
    EXPECT_EQ(*large_copy.find("k30"), Value(30));

    // Same members in another order are another object.
    EXPECT_NE(parse_document(R"({"a": 1, "b": 2})", "t"),
              parse_document(R"({"b": 2, "a": 1})", "t"));
    // Equality includes the kind: the integer 1, the double 1.0 and the string "1" differ.
    EXPECT_NE(Value(1), Value(1.0));
    EXPECT_NE(Value("1"), Value(1));
}

}  // namespace
}  // namespace vardel::json
