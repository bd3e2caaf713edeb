// A top-level member kept as text prints as the built member would, and is built instead where
// its text could print otherwise.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "json_test_support.hpp"
#include "tests/support/failure_of.hpp"
#include "tests/support/temp_folder.hpp"

namespace vardel::json {
namespace {

/// A document whose "alloc" member holds `alloc`, between two members that are built.
std::string with_alloc(const std::string& alloc) {
    return R"({"config": {"chainId": 1}, "alloc": )" + alloc + R"(, "nonce": "0x42"})";
}

/// Whether the document holds its "alloc" member as text.
bool keeps_alloc(const Document& document) {
    const Value* alloc =
        document.root().is_object() ? document.root().as_object().find("alloc") : nullptr;
    return alloc != nullptr && alloc->kind() == Kind::kept;
}

TEST(JsonKeptMember, PrintsAsTheBuiltMember) {
    struct Case {
        std::string alloc;
        bool kept;  ///< false where the member must be built
    };
    const std::string wide = [] {
        std::string members;
        for (int i = 0; i < 40; ++i)
            members +=
                (i > 0 ? ", " : "") + ("\"k" + std::to_string(i) + "\": " + std::to_string(i));
        return "{" + members + "}";
    }();
    const Case cases[] = {
        {R"({"0x01": {"balance": "0x1", "code": "0x60", "storage": {"0x00": "0x01"}}})", true},
        {"{}", true},
        {"[]", true},
        {R"([1, [], {}, [[]], {"a": {}}, true, false, null, "s"])", true},
        // Escapes decode, then print in the writer's own forms.
        {R"({"0x01": {"b": "\u0041\/\"\\\n\t é \ud83d\ude00 \u007f \u0000"}})", true},
        {R"({"n": [NaN, Infinity, -Infinity, -0, 1.5e3, 0.1, 1E-7, -5, 0, 2.5E+10,)"
         R"( 12345678901234567890123456789]})",
         true},
        {"{\r\n\t\"a\"\t:\r\n[ 1 ,2 ]\r\n}", true},
        {"{\"w\": " + wide + "}", true},
        {test::nested(1000), true},
        // A repeated key takes its first place and last value: only the tree knows.
        {R"({"0x01": {"balance": "1"}, "0x02": {}, "0x01": {"balance": "3"}})", false},
        {R"({"0x01": {"balance": "1", "nonce": "0x1", "balance": "9"}})", false},
        {R"({"a": 1, "\u0061": 2})", false},
        // Keys are compared as they stand in the text, so a key with escapes has it built.
        {R"({"\u0030x01": {"b": 1}})", false},
        {"{\"w\": " + wide.substr(0, wide.size() - 1) + ", \"k17\": 99}}", false},
        // Beyond the reader's range: the whole text is read again with stand-ins, and built.
        {"[1e400, -1e400, " + std::string(300, '9') + "]", false},
        // Not worth keeping.
        {"5", false},
        {R"("text")", false},
        {"null", false},
    };
    for (const Case& c : cases) {
        const std::string text = with_alloc(c.alloc);
        const Document document = read_text(text, "t.json", "alloc");
        EXPECT_EQ(format_document(document), test::rewrite(text)) << c.alloc;
        EXPECT_EQ(keeps_alloc(document), c.kept) << c.alloc;
    }
}

TEST(JsonKeptMember, OnlyAnUnrepeatedTopLevelMemberIsKept) {
    const struct {
        std::string text;
        bool kept;
    } cases[] = {
        {R"({"a": {"alloc": {"x": 1}}, "alloc": [2]})", true},
        {R"({"alloc": [1], "x": 2, "alloc": [3]})", false},
        {R"({"alloc": 1, "alloc": [3]})", false},
        {R"({"alloc": [3], "alloc": 1})", false},
        {R"([{"alloc": [1]}])", false},
        {R"({"other": [1]})", false},
    };
    for (const auto& c : cases) {
        const Document document = read_text(c.text, "t.json", "alloc");
        EXPECT_EQ(format_document(document), test::rewrite(c.text)) << c.text;
        EXPECT_EQ(keeps_alloc(document), c.kept) << c.text;
    }
}

TEST(JsonKeptMember, FailsAsTheBuiltMemberFails) {
    const std::string refused[] = {
        "[1, Inf]",         "[-NaN]",
        test::nested(4100), R"({"a": "1" "b": 2})",
        R"({"a": 1,})",     R"({"a": "\ud800"})",
        R"({"a": [1)",
    };
    for (const std::string& alloc : refused) {
        const std::string text = with_alloc(alloc);
        const std::string built = test::rewrite(text, "t.json");
        ASSERT_TRUE(built.starts_with("failure: t.json:1:")) << built;
        std::string kept;
        try {
            kept = format_document(read_text(text, "t.json", "alloc"));
        } catch (const Failure& failure) {
            kept = std::string("failure: ") + failure.what();
        }
        EXPECT_EQ(kept, built) << alloc;
    }
}

TEST(JsonKeptMember, WritesFromTheFileAndNoticesItsChange) {
    const vardel::test::TempFolder folder;
    const std::string text = with_alloc(R"({"0x01": {"balance": "0x1"}})");
    const std::string path = folder.write("genesis.json", text);
    const Document document = read_document(path, "alloc");
    ASSERT_TRUE(keeps_alloc(document));
    EXPECT_EQ(format_document(document), test::rewrite(text));

    // The file rewritten in place, as the README warns against: the mapping shows the new
    // bytes, which no longer read as a value.
    std::string broken = text;
    broken[broken.find("0x01") - 1] = '#';
    std::ofstream(path, std::ios::binary | std::ios::in) << broken;
    try {
        static_cast<void>(format_document(document));
        ADD_FAILURE() << "the changed file was printed";
    } catch (const Failure& failure) {
        EXPECT_EQ(std::string(failure.what()), path + ": changed while it was read");
    }
}

// A kept member is a kind of its own: a copy of the tree owns its text and prints it as the
// document did, after the document is gone; a step that asks for it as an object is refused.
TEST(JsonKeptMember, IsAKindThatCopiesAndRefusesSteps) {
    const std::string text = with_alloc(R"({"0x01": {"balance": "0x1"}, "0x02": [1, {}]})");
    Value copy;
    {
        Document document = read_text(text, "t.json", "alloc");
        ASSERT_TRUE(keeps_alloc(document));
        copy = document.root();
        EXPECT_EQ(vardel::test::failure_of([&] {
                      object_member(document.root(), "t.json", "alloc", "the allocations");
                  }),
                  "t.json: alloc is kept as text, which no step may read (needed by the "
                  "allocations)");
    }
    EXPECT_EQ(copy.as_object().find("alloc")->kind(), Kind::kept);
    EXPECT_EQ(format_document(copy), test::rewrite(text));
}

}  // namespace
}  // namespace vardel::json
