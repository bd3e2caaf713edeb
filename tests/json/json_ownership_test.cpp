/*
 * Checks who owns the text behind values and keys read from a file. Values in a document may view
 * the document's own memory, so a copy has to take its own text to outlive the document, while a
 * move may keep the view. The tests write one sample document to a temporary folder, read it back,
 * copy or move parts of it, and then look at the contents or at the addresses of the characters.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "json_test_support.hpp"
#include "tests/support/temp_folder.hpp"

namespace vardel::json {
namespace {

std::string document_text() {
    // The nested object gets 21 members, k0 to k19 and "last", enough for the hash index.
    std::string large = "{";
    for (int i = 0; i < 20; ++i)
        large += "\"k" + std::to_string(i) + "\": \"v" + std::to_string(i) + "\", ";
    large += "\"last\": [1, \"two\"]}";
    return R"({"plain": "0xabcdef", "escaped": "a\nb", "nonce": 42,)"
           R"( "huge": 123456789012345678901234567890, "small": {"code": "0x60"},)"
           R"( "large": )" +
           large + "}";
}

TEST(JsonOwnership, CopiesOutliveTheDocumentTheyCameFrom) {
    // A regular file is mapped: every plain string, key and integer of the document views the
    // mapping, which goes with the document.
    const vardel::test::TempFolder folder;
    const std::string path = folder.write("genesis.json", document_text());
    // Held in an optional so that the document can be destroyed in mid-test while the copies stay
    // in scope.
    std::optional<Document> document(read_document(path));
    // This reference points into the document, so it may be used only until the reset below.
    const Object& root = document->root().as_object();
    const Value plain = *root.find("plain");
    const Value escaped = *root.find("escaped");
    const Value nonce = *root.find("nonce");
    const Value huge = *root.find("huge");
    const Value small = *root.find("small");
    const Object large = root.find("large")->as_object();
    const Key key = root.begin()->key;
    const Value whole = document->root();
    document.reset();

    EXPECT_EQ(plain.as_string(), "0xabcdef");
    EXPECT_EQ(escaped.as_string(), "a\nb");
    EXPECT_EQ(nonce.integer_text(), "42");
    EXPECT_EQ(huge.as_integer(), mpz_class("123456789012345678901234567890"));
    EXPECT_EQ(small.as_object().find("code")->as_string(), "0x60");
    EXPECT_EQ(key, Key("plain"));
    // Large enough for the hash index, which the copy rebuilds in its own memory.
    EXPECT_EQ(large.find("k17")->as_string(), "v17");
    EXPECT_EQ(large.find("last")->as_array()[1].as_string(), "two");
    // The copy of the whole tree must print as a fresh parse of the same text does.
    EXPECT_EQ(format_document(whole), format_document(parse_document(document_text(), "t")));
}

TEST(JsonOwnership, MovesKeepTheirViewAndCopiesTakeTheirOwn) {
    const vardel::test::TempFolder folder;
    Document document = read_document(folder.write("genesis.json", document_text()));
    Value& held = *document.root().as_object().find("plain");
    const char* const in_document = held.as_string().data();
    const Value moved = std::move(held);
    // Equal addresses show that the move carried the view along without copying characters. The
    // document is still alive here, so the view is valid.
    EXPECT_EQ(moved.as_string().data(), in_document);
    const Value copied = moved;
    EXPECT_NE(copied.as_string().data(), in_document);
    EXPECT_EQ(copied.as_string(), "0xabcdef");
}

TEST(JsonOwnership, KeysKeepTheirKindThroughCopiesAndMoves) {
    for (const auto kind : {Key::Kind::string, Key::Kind::integer, Key::Kind::floating,
                            Key::Kind::boolean, Key::Kind::null}) {
        // The text is "66" for all five kinds, so a kind lost on the way would show in kind() and
        // in the comparison with the original.
        const Key original(kind, "66");
        Key copied = original;
        const Key moved = std::move(copied);
        Key assigned;
        assigned = moved;
        EXPECT_EQ(assigned.kind(), kind);
        EXPECT_EQ(assigned.text(), "66");
        EXPECT_EQ(assigned, original);
    }
}

}  // namespace
}  // namespace vardel::json
