// Merkle-Patricia trie roots against known answers (the Ethereum trie test cases).
#include "core/execution/trie.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/execution/bytes.hpp"

namespace vardel::execution {
namespace {

/// Text as it stands, or the bytes of 0x hex text.
Bytes bytes_of(const std::string& text) {
    // rfind with position 0 can match at the start only, so this is a prefix test that does not
    // search the rest of the text.
    if (text.rfind("0x", 0) != 0) return text;
    Bytes bytes;
    EXPECT_TRUE(decode_hex(text.substr(2), bytes)) << text;
    return bytes;
}

// The root of a trie with no entries is the Keccak-256 hash of the single byte 0x80, the RLP of an
// empty string. Both ways of getting it must agree.
TEST(Trie, EmptyRoot) {
    EXPECT_EQ(hex_text(trie_root({})),
              "0x56e81f171bcc55a6ff8345e692c0f86e5b48e01b996cadc001622fb5e363b421");
    EXPECT_EQ(hex_text(empty_trie_root()),
              "0x56e81f171bcc55a6ff8345e692c0f86e5b48e01b996cadc001622fb5e363b421");
}

TEST(Trie, KnownRootsInAnyOrder) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> entries;
        const char* root;
    };
    // Keys that are prefixes of others, such as "dog" and "dogglesworth", put values on branch
    // nodes. In "small values" the leaf of "bed" encodes to 3 bytes (c2 34 64); nodes under 32
    // bytes stand in their parent whole instead of by hash. In "hex" the leading zero byte of
    // 0x0045 is part of the key.
    const Case cases[] = {
        {"dogs",
         {{"doe", "reindeer"}, {"dog", "puppy"}, {"dogglesworth", "cat"}},
         "0x8aad789dff2f538bca5d8ea56e8abe10f4c7ba3a5dea95fea4cd6e7c3a1168d3"},
        {"puppy",
         {{"do", "verb"}, {"horse", "stallion"}, {"doge", "coin"}, {"dog", "puppy"}},
         "0x5991bb8c6514148a29db676a14ac506cd2cd5775ace63c30a4fe457715e9ac84"},
        {"foo",
         {{"foo", "bar"}, {"food", "bass"}},
         "0x17beaa1648bafa633cda809c90c04af50fc8aed3cb40d16efbddee6fdf63c4c3"},
        {"small values",
         {{"be", "e"}, {"dog", "puppy"}, {"bed", "d"}},
         "0x3f67c7a47520f79faa29255d2d3c084a7a6df0453116ed7232ff10277a8be68b"},
        {"testy",
         {{"test", "test"}, {"te", "testy"}},
         "0x8452568af70d8d140f58d941338542f645fcca50094b20f3c3d8c3df49337928"},
        {"hex",
         {{"0x0045", "0x0123456789"}, {"0x4500", "0x9876543210"}},
         "0x285505fcabe84badc8aa310e2aae17eddc7d120aabec8a476902c8184b3a3503"},
    };
    for (const Case& c : cases) {
        // The entries view the bytes: they are kept here.
        std::vector<std::pair<Bytes, Bytes>> held;
        for (const auto& [key, value] : c.entries)
            held.emplace_back(bytes_of(key), bytes_of(value));
        // Filled only once `held` is complete: growth of `held` could move its strings and leave
        // earlier views dangling.
        std::vector<TrieEntry> entries;
        for (const auto& [key, value] : held)
            entries.push_back({key, value});
        EXPECT_EQ(hex_text(trie_root(entries)), c.root) << c.name;
        // The root depends on the set of entries, not on the order they come in.
        std::vector<TrieEntry> reversed(entries.rbegin(), entries.rend());
        EXPECT_EQ(hex_text(trie_root(reversed)), c.root) << c.name << ", reversed";
    }
}

TEST(Trie, ValuesEncodedAtTheirLeavesGiveTheSameRoot) {
    // Keys that share long runs of nibbles, so that extensions are reached.
    std::vector<Hash32> keys;
    std::vector<Bytes> values;
    // The first byte puts the keys in three groups, and the 30 bytes after it are zero, so keys of
    // a group part only in their last byte. i * 7 wraps past 255 from i = 37 but stays distinct,
    // as 7 is odd. Values run from 1 to 40 bytes, giving leaves both below and above the 32-byte
    // limit.
    for (unsigned i = 0; i < 40; ++i) {
        Hash32 key{};
        key[0] = static_cast<std::uint8_t>(i % 3);
        key[31] = static_cast<std::uint8_t>(i * 7);
        keys.push_back(key);
        values.push_back(Bytes(1 + i % 40, static_cast<char>('a' + i % 26)));
    }
    std::vector<TrieEntry> entries;
    for (std::size_t i = 0; i < keys.size(); ++i)
        entries.push_back({byte_view(keys[i]), values[i]});
    // Both lambdas hold the vectors by reference, so the pair pushed further down is seen by the
    // last call. value_of appends to `out`.
    const auto key_of = [&](std::size_t i) { return keys[i]; };
    const auto value_of = [&](std::size_t i, Bytes& out) { out += values[i]; };
    EXPECT_EQ(hex_text(hashed_trie_root(keys.size(), key_of, value_of)),
              hex_text(trie_root(entries)));
    EXPECT_EQ(hex_text(hashed_trie_root(0, key_of, value_of)), hex_text(empty_trie_root()));
    // The first key comes again with another value, far from its first place in the input.
    keys.push_back(keys.front());
    values.push_back("again");
    EXPECT_THROW(hashed_trie_root(keys.size(), key_of, value_of), std::invalid_argument);
}

// The repeated keys are not neighbours and their values differ; the call must throw rather than
// let one value win.
TEST(Trie, RepeatedKeyIsRefused) {
    EXPECT_THROW(trie_root({{"dog", "puppy"}, {"cat", "kitten"}, {"dog", "hound"}}),
                 std::invalid_argument);
}

}  // namespace
}  // namespace vardel::execution
