// Progressive roots against a reference written from the rules' own words: merkleize_progressive
// as its recursive definition, each subtree padded with real zero chunks and hashed pair by pair,
// so that neither the virtual padding nor the order of the spine is shared with the library;
// and two default Gloas containers against the roots that Lodestar 1.46's types give them.
#include "core/ssz/progressive.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "tests/derivation/hex.hpp"
#include "tests/ssz/numbered_chunk.hpp"
#include "tests/support/failure_of.hpp"

namespace vardel::ssz {
namespace {

using derivation::test::to_hex;
using test::numbered_chunk;

/// merkleize(chunks, limit): padded to the next power of two of the limit, then hashed in pairs.
Root reference_merkleize(std::vector<Root> chunks, std::size_t limit) {
    std::size_t width = 1;
    while (width < limit)
        width *= 2;
    chunks.resize(width);
    while (chunks.size() > 1) {
        std::vector<Root> parents;
        for (std::size_t i = 0; i < chunks.size(); i += 2)
            parents.push_back(hash_pair(chunks[i], chunks[i + 1]));
        chunks = std::move(parents);
    }
    return chunks.front();
}

/// merkleize_progressive(chunks, num_leaves): Bytes32() for no chunks, otherwise
/// hash(a, b) with a = merkleize(chunks[:num_leaves], num_leaves) and
/// b = merkleize_progressive(chunks[num_leaves:], num_leaves * 4).
Root reference_progressive(const std::vector<Root>& chunks, std::size_t num_leaves = 1) {
    if (chunks.empty()) return Root{};
    const auto split =
        chunks.begin() + static_cast<std::ptrdiff_t>(std::min(num_leaves, chunks.size()));
    return hash_pair(reference_merkleize({chunks.begin(), split}, num_leaves),
                     reference_progressive({split, chunks.end()}, num_leaves * 4));
}

/// The uint256 little-endian chunk mix_in_length hashes beside the root.
Root length_chunk(std::uint64_t length) {
    Root chunk{};
    for (std::size_t i = 0; i < 8; ++i)
        chunk[i] = static_cast<std::uint8_t>(length >> (8 * i));
    return chunk;
}

Root reference_list(const std::vector<Root>& chunks, std::uint64_t length) {
    return hash_pair(reference_progressive(chunks), length_chunk(length));
}

std::vector<Root> numbered_chunks(std::size_t count) {
    std::vector<Root> chunks;
    for (std::size_t i = 0; i < count; ++i)
        chunks.push_back(numbered_chunk(i));
    return chunks;
}

/// The same bytes cut into zero-padded chunks, as pack does it.
std::vector<Root> reference_pack(const std::vector<std::uint8_t>& bytes) {
    std::vector<Root> chunks((bytes.size() + CHUNK_SIZE - 1) / CHUNK_SIZE);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        chunks[i / CHUNK_SIZE][i % CHUNK_SIZE] = bytes[i];
    return chunks;
}

TEST(SszProgressive, MerkleizeProgressiveFollowsItsRecursiveDefinition) {
    // Each side of every subtree boundary: the subtrees hold 1, 4, 16, 64, 256 chunks, so the
    // second starts at 1, the third at 5, then 21, 85 and 341.
    for (const std::size_t count : std::initializer_list<std::size_t>{
             0, 1, 2, 3, 4, 5, 6, 16, 20, 21, 22, 84, 85, 86, 341, 342}) {
        const auto chunks = numbered_chunks(count);
        EXPECT_EQ(to_hex(merkleize_progressive(chunks)), to_hex(reference_progressive(chunks)))
            << count << " chunks";
    }
}

TEST(SszProgressive, TheFirstChunkHangsLeftOfTheRoot) {
    // Written out by hand for the smallest trees: the subtree on the left, the rest on the right.
    const Root zero{};
    const auto chunks = numbered_chunks(2);
    EXPECT_EQ(merkleize_progressive({}), zero);
    EXPECT_EQ(merkleize_progressive(std::span(chunks).first(1)), hash_pair(chunks[0], zero));
    const Root second_subtree = hash_pair(hash_pair(chunks[1], zero), hash_pair(zero, zero));
    EXPECT_EQ(merkleize_progressive(chunks), hash_pair(chunks[0], hash_pair(second_subtree, zero)));
}

TEST(SszProgressive, ListsOfBasicValuesArePackedAndCarryTheirLength) {
    for (const std::size_t count :
         std::initializer_list<std::size_t>{0, 1, 3, 4, 5, 20, 21, 87, 400}) {
        std::vector<std::uint64_t> values;
        std::vector<std::uint8_t> serialized;
        for (std::size_t i = 0; i < count; ++i) {
            values.push_back(0x0102030405060708ULL * (i + 1));
            for (std::size_t b = 0; b < 8; ++b)
                serialized.push_back(static_cast<std::uint8_t>(values.back() >> (8 * b)));
        }
        const Root expected = reference_list(reference_pack(serialized), count);
        EXPECT_EQ(to_hex(progressive_uint64_list_root(values)), to_hex(expected)) << count;
        EXPECT_EQ(to_hex(progressive_basic_list_root(serialized, count)), to_hex(expected));
    }
    // A ProgressiveByteList: 167 bytes are six chunks, the last one partly filled.
    std::vector<std::uint8_t> bytes(32 * 5 + 7);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(to_hex(progressive_basic_list_root(bytes, bytes.size())),
              to_hex(reference_list(reference_pack(bytes), bytes.size())));
}

TEST(SszProgressive, EmptyListsAreTheZeroChunkWithLengthZero) {
    const Root empty = hash_pair(Root{}, Root{});
    EXPECT_EQ(to_hex(empty), "f5a5fd42d16a20302798ef6ed309979b43003d2320d9f0e8ea9831a92759fb4b");
    EXPECT_EQ(progressive_list_root({}), empty);
    EXPECT_EQ(progressive_uint64_list_root({}), empty);
    EXPECT_EQ(progressive_basic_list_root({}, 0), empty);
    EXPECT_EQ(progressive_bitlist_root({}, 0), empty);
}

TEST(SszProgressive, ListsOfCompositeValuesTakeTheElementsRoots) {
    for (const std::size_t count : std::initializer_list<std::size_t>{1, 2, 5, 6, 21, 22, 85, 86}) {
        const auto roots = numbered_chunks(count);
        EXPECT_EQ(to_hex(progressive_list_root(roots)), to_hex(reference_list(roots, count)))
            << count;
    }
}

TEST(SszProgressive, BitlistsMixInTheirBitCountNotTheirBytes) {
    struct Case {
        std::vector<std::uint8_t> packed;
        std::uint64_t bits;
    };
    // [1, 0, 1, 1, 0, 0, 1, 0, 1] serialises as 4d 03; without its delimiting bit it packs as
    // 4d 01. 2049 bits are nine chunks, past the first two subtrees.
    std::vector<Case> cases{{{0x4d, 0x01}, 9}, {{0x01}, 1}, {{0x80}, 8}};
    std::vector<std::uint8_t> long_bits(257);
    for (std::size_t i = 0; i < long_bits.size(); ++i)
        long_bits[i] = static_cast<std::uint8_t>(i * 7);
    long_bits.back() = 1;
    cases.push_back({long_bits, 2049});
    for (const auto& [packed, bits] : cases)
        EXPECT_EQ(to_hex(progressive_bitlist_root(packed, bits)),
                  to_hex(reference_list(reference_pack(packed), bits)))
            << bits << " bits";
    // The same byte read as 8 bits or as 1 bit is a different list.
    EXPECT_NE(progressive_bitlist_root(std::vector<std::uint8_t>{0x01}, 8),
              progressive_bitlist_root(std::vector<std::uint8_t>{0x01}, 1));
}

TEST(SszProgressive, BitlistsWhosePackingDisagreesWithTheirLengthAreRefused) {
    const std::vector<std::uint8_t> two{0x4d, 0x03};
    EXPECT_EQ(test::failure_of([&] { progressive_bitlist_root(two, 9); }),
              "a progressive bitlist of 9 bits sets a bit past its length");
    EXPECT_EQ(test::failure_of([&] { progressive_bitlist_root(two, 17); }),
              "a progressive bitlist of 17 bits packed in 2 bytes");
    EXPECT_EQ(test::failure_of([&] { progressive_bitlist_root(two, 8); }),
              "a progressive bitlist of 8 bits packed in 2 bytes");
}

// The example types of the rules, usable where a constant is needed.
constexpr ActiveFields SQUARE{1, 0, 1};
constexpr ActiveFields CIRCLE{0, 1, 1};
static_assert(SQUARE.size() == 3 && SQUARE.field_count() == 2 && !SQUARE.is_active(1));
static_assert(CIRCLE.packed()[0] == 0b110 && CIRCLE.packed()[1] == 0);

struct ContainerCase {
    std::vector<int> active_fields;
    std::string name;
};

std::ostream& operator<<(std::ostream& out, const ContainerCase& c) {
    return out << c.name;
}

class SszProgressiveContainer : public testing::TestWithParam<ContainerCase> {};

TEST_P(SszProgressiveContainer, FieldsSitAtTheirActivePositionsAndGapsAreZeroChunks) {
    const auto& entries = GetParam().active_fields;
    const ActiveFields active_fields(entries);
    std::vector<Root> field_roots;
    std::vector<Root> chunks;
    Root bits{};
    for (std::size_t position = 0; position < entries.size(); ++position) {
        if (entries[position] == 1) {
            field_roots.push_back(numbered_chunk(position + 1000));
            chunks.push_back(field_roots.back());
            bits[position / 8] =
                static_cast<std::uint8_t>(bits[position / 8] | 1U << (position % 8));
        } else {
            chunks.push_back(Root{});
        }
    }
    EXPECT_EQ(active_fields.size(), entries.size());
    EXPECT_EQ(active_fields.field_count(), field_roots.size());
    EXPECT_EQ(to_hex(active_fields.packed()), to_hex(bits));
    EXPECT_EQ(to_hex(progressive_container_root(field_roots, active_fields)),
              to_hex(hash_pair(reference_progressive(chunks), bits)));
}

std::vector<int> all_active(std::size_t count) {
    return std::vector<int>(count, 1);
}

INSTANTIATE_TEST_SUITE_P(
    ActiveFieldsConfigurations, SszProgressiveContainer,
    testing::Values(ContainerCase{{1}, "OneField"}, ContainerCase{{1, 0, 1}, "Square"},
                    ContainerCase{{0, 1, 1}, "Circle"},
                    ContainerCase{{0, 0, 0, 0, 1}, "LeadingGaps"},
                    ContainerCase{{1, 0, 1, 0, 1}, "AlternateGaps"},
                    // Gaps that reach into the fourth subtree, as in the rules' own test types.
                    ContainerCase{
                        {1, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1},
                        "TwentyTwoPositions"},
                    ContainerCase{all_active(37), "ThirtySevenFields"},
                    ContainerCase{all_active(ActiveFields::MAX_ENTRIES), "TheMostPositions"}),
    [](const testing::TestParamInfo<ContainerCase>& param) { return param.param.name; });

TEST(SszProgressive, DefaultGloasContainersHaveTheRootsLodestarGivesThem) {
    // ExecutionRequests: five progressive lists, all empty.
    const Root empty_list = progressive_list_root({});
    const std::vector<Root> requests(5, empty_list);
    EXPECT_EQ(to_hex(progressive_container_root(requests, ActiveFields{1, 1, 1, 1, 1})),
              "87b69a306c8e430d0857f7c4ac5e27cecffa1108d43c2e5df7388056fea7a423");
    // ExecutionPayloadBid: twelve fields, zero but for blob_kzg_commitments, the eleventh, an
    // empty progressive list.
    std::vector<Root> bid(12);
    bid[10] = empty_list;
    EXPECT_EQ(
        to_hex(progressive_container_root(bid, ActiveFields{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1})),
        "83b932ee5875c06aa35328e3c3e3c976c703f2f4b1bc98e32991ceabbb2e4b63");
}

TEST(SszProgressive, IllegalActiveFieldsAreRefused) {
    EXPECT_EQ(test::failure_of([] { ActiveFields(std::span<const int>{}); }),
              "a progressive container's active_fields has 0 entries, not 1 to 256");
    const auto too_many = all_active(ActiveFields::MAX_ENTRIES + 1);
    EXPECT_EQ(test::failure_of([&] { ActiveFields{too_many}; }),
              "a progressive container's active_fields has 257 entries, not 1 to 256");
    EXPECT_EQ(test::failure_of([] {
                  ActiveFields{1, 0};
              }),
              "a progressive container's active_fields ends in 0");
    EXPECT_EQ(test::failure_of([] {
                  ActiveFields{1, 2, 1};
              }),
              "a progressive container's active_fields entry is 2, not 0 or 1");
    const Root one[1]{};
    EXPECT_EQ(test::failure_of([&] { progressive_container_root(one, SQUARE); }),
              "a progressive container of 2 fields given 1 field roots");
}

}  // namespace
}  // namespace vardel::ssz
