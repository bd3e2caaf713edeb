// Encodings, decodings and hash tree roots of declared types against the values @chainsafe/ssz
// 1.7.0 (Lodestar's SSZ) gives for the same types and values, and two roots every deposit
// contract and client knows.
#include "core/ssz/ssz.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "core/ssz/progressive.hpp"
#include "core/ssz/types.hpp"
#include "tests/derivation/hex.hpp"
#include "tests/support/failure_of.hpp"

namespace vardel::ssz {
namespace {

using derivation::test::to_hex;

// Builds small values, encodes and hashes them through descriptor types such as Container, List
// and Bitlist, and compares the results with fixed hex strings or with roots put together from
// lower-level functions. The structs between the tests declare their SSZ form in a static
// ssz_fields, whose tuple of field entries ties a member to its SSZ type; where a container has
// variants, its run-time shape is the argument of that function. Round trips decode what was just
// encoded, and calls that must fail go through failure_of, so the whole message is compared. The
// tests share no state and need no order.
std::vector<std::uint8_t> text_bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// N cannot be deduced from the arguments, so callers name it, as in filled<48>(...). The fill
// function gets the index of each byte, and its result is cut to the low 8 bits.
template <std::size_t N, typename Fill>
std::array<std::uint8_t, N> filled(Fill fill) {
    std::array<std::uint8_t, N> out{};
    for (std::size_t i = 0; i < N; ++i)
        out[i] = static_cast<std::uint8_t>(fill(i));
    return out;
}

TEST(SszRoots, WellKnownEmptyRoots) {
    // The deposit contract's root before any deposit: an empty List[DepositData, 2^32].
    EXPECT_EQ(to_hex(list_root({}, std::uint64_t{1} << 32)),
              "d70a234731285c6804c2a4f56711ddb8c82c99740f207854891028af34e27e5e");
    // ForkData(version 0, zero root), the last 28 bytes of mainnet's deposit domain.
    const Root zero{};
    // A 4-byte vector is padded with zeros to one 32-byte chunk, so a zero version has the zero
    // chunk as its root. The container is then the hash of two zero chunks, which is what
    // zero_root(1), the zero subtree of height 1, has to equal below.
    const Root fields[] = {byte_vector_root(std::array<std::uint8_t, 4>{}), zero};
    EXPECT_EQ(to_hex(container_root(fields)),
              "f5a5fd42d16a20302798ef6ed309979b43003d2320d9f0e8ea9831a92759fb4b");
    EXPECT_EQ(zero_root(1), container_root(fields));
}

TEST(SszRoots, BasicListsVectorsAndBitvectors) {
    // Four uint64 values fit a chunk, so five fill two chunks, the second padded with zeros. The
    // vector's root is the hash of those two; the list's root first pads the tree to its limit of
    // 1024 / 4 = 256 chunks and then mixes in the length 5.
    const std::vector<std::uint64_t> five{1, 2, 3, 4, 5};
    EXPECT_EQ(to_hex(uint64_vector_root(five)),
              "bf033e82435fc6915833d0f0325b9a752b2bef67493b9d27939e9b2fef56a5a8");
    EXPECT_EQ(to_hex(uint64_list_root(five, 1024)),
              "aafba89dc9439152ce085c3a18ebaa9a2f38d405a6438557799db77d0c4ea345");
    // Nine values take three chunks, far below the 2^38 chunks the limit allows. The rest of the
    // tree has to come from precomputed zero subtrees, since it could not be built leaf by leaf.
    std::vector<std::uint64_t> balances;
    for (std::uint64_t i = 0; i < 9; ++i)
        balances.push_back(32'000'000'000 + i);
    EXPECT_EQ(to_hex(uint64_list_root(balances, std::uint64_t{1} << 40)),
              "01c61d8b467bc076d41908a7cc881ca43ee528579f8552218179ea8d292103a4");

    EXPECT_EQ(to_hex(byte_list_root(text_bytes("vardel"), 256)),
              "8fa5403995ad4ed488e8f27e419dba851994e11585f5ba3fa864c3941af1c1ff");
    // A limit of 32 bytes is a single chunk. Empty, it is the zero chunk, and mixing in length 0
    // hashes it with another zero chunk, hence the same root as ForkData's above.
    EXPECT_EQ(to_hex(byte_list_root({}, 32)),
              "f5a5fd42d16a20302798ef6ed309979b43003d2320d9f0e8ea9831a92759fb4b");

    // Bits count from the lowest of each byte, so 0b0101 sets bits 0 and 2. Four bits fit one
    // chunk, and the root of a single chunk is the chunk itself, with no hashing and no length
    // mixed in.
    const std::uint8_t four_bits[] = {0b0101};
    EXPECT_EQ(to_hex(bitvector_root(four_bits, 4)),
              "0500000000000000000000000000000000000000000000000000000000000000");
    // Sets each bit whose number in the whole vector divides by 3; byte 0 holds bits 0, 3 and 6,
    // which is 0x49. The 512 bits are exactly two full chunks, so the root is one hash without
    // padding.
    const auto every_third = filled<64>([](std::size_t byte) {
        unsigned bits = 0;
        for (unsigned b = 0; b < 8; ++b)
            if ((byte * 8 + b) % 3 == 0) bits |= 1U << b;
        return bits;
    });
    EXPECT_EQ(to_hex(bitvector_root(every_third, 512)),
              "146a85e85e44a166b9d324a4f3d871f9342f78c5555649db3f949952a7530cdc");
}

/// The consensus layer's Validator, declared as the containers of core/consensus are.
struct TestValidator {
    std::array<std::uint8_t, 48> pubkey{};
    Root credentials{};
    std::uint64_t effective_balance = 32'000'000'000;
    bool slashed = false;
    std::uint64_t activation_eligibility_epoch = 0;
    std::uint64_t activation_epoch = 0;
    std::uint64_t exit_epoch = ~std::uint64_t{0};
    std::uint64_t withdrawable_epoch = ~std::uint64_t{0};

    // The order of the tuple is the order on the wire and of the leaves in the tree, so moving an
    // entry changes both the bytes and the root. The Unshaped parameter marks a container with one
    // form, used as Container<TestValidator> without a shape type.
    static auto ssz_fields(Unshaped) {
        using S = TestValidator;
        return std::tuple{
            field("pubkey", &S::pubkey, ByteVector<48>{}),
            field("withdrawal_credentials", &S::credentials, ByteVector<32>{}),
            field("effective_balance", &S::effective_balance, Uint64{}),
            field("slashed", &S::slashed, Boolean{}),
            field("activation_eligibility_epoch", &S::activation_eligibility_epoch, Uint64{}),
            field("activation_epoch", &S::activation_epoch, Uint64{}),
            field("exit_epoch", &S::exit_epoch, Uint64{}),
            field("withdrawable_epoch", &S::withdrawable_epoch, Uint64{})};
    }

    /// Validator k of the reference: its pubkey bytes (i * 7 + k), credentials 0x01 then
    /// (i * 13 + k), 32 ETH, active from genesis, never exiting.
    static TestValidator number(unsigned k) {
        // The balance, epochs and slashed flag keep their member defaults, so validators differ
        // only through k in the key and the credentials. The masks keep the sums within a byte:
        // byte 47 of key 0 is 329 & 0xFF = 0x49.
        TestValidator v;
        v.pubkey = filled<48>([k](std::size_t i) { return (i * 7 + k) & 0xFF; });
        v.credentials = filled<32>([k](std::size_t i) { return i == 0 ? 1 : (i * 13 + k) & 0xFF; });
        return v;
    }
};

struct TestFork {
    std::array<std::uint8_t, 4> previous_version{};
    std::array<std::uint8_t, 4> current_version{};
    std::uint64_t epoch = 0;

    static auto ssz_fields(Unshaped) {
        using S = TestFork;
        return std::tuple{field("previous_version", &S::previous_version, ByteVector<4>{}),
                          field("current_version", &S::current_version, ByteVector<4>{}),
                          field("epoch", &S::epoch, Uint64{})};
    }
};

TEST(SszContainers, FixedSizeContainersAndListsOfThem) {
    const Container<TestFork> fork_type;
    // Integers are written little-endian: 12345 is 0x3039 and appears as 39 30 followed by six
    // zero bytes. The fixed size is 4 + 4 + 8 = 16 bytes.
    const TestFork fork{{0x10, 0, 0, 0x38}, {0x60, 0, 0, 0x38}, 12345};
    EXPECT_EQ(to_hex(serialize(fork_type, fork)), "10000038600000383930000000000000");
    EXPECT_EQ(to_hex(hash_tree_root(fork_type, fork)),
              "c0168f33de1e5ebaf5a16f343027be2f66ead1d8ba3b9b13f698f475ba9f4775");
    EXPECT_TRUE(fork_type.is_fixed_size());
    EXPECT_EQ(fork_type.fixed_size(), 16U);

    const Container<TestValidator> validator_type;
    const TestValidator first = TestValidator::number(0);
    EXPECT_EQ(to_hex(validator_type.root(first)),
              "80830e2c14924ac811473a28df1d450d55d1202c834b5381c5061e4a297584e5");
    EXPECT_EQ(to_hex(serialize(validator_type, first)),
              "00070e151c232a31383f464d545b626970777e858c939aa1a8afb6bdc4cbd2d9e0e7eef5fc030a1118"
              "1f262d343b4249010d1a2734414e5b6875828f9ca9b6c3d0ddeaf704111e2b3845525f6c7986930040"
              "5973070000000000000000000000000000000000000000ffffffffffffffffffffffffffffffff");
    // The empty braces are the element type, which needs no parameters, and the second value is
    // the limit. The limit shapes the root but leaves no trace in the encoding.
    const List<Container<TestValidator>> registry{{}, std::uint64_t{1} << 40};
    const std::vector<TestValidator> validators{first, TestValidator::number(1),
                                                TestValidator::number(2)};
    EXPECT_EQ(to_hex(registry.root(validators)),
              "df0bf8df7e4078b43031a6fac7edcdad3aa67d7670ce8cad14abbe1f5f4ea89e");
    const Bytes encoded = serialize(registry, validators);
    // One validator takes 48 + 32 + 8 + 1 + 4 * 8 = 121 bytes. Elements of fixed size stand end to
    // end without offsets, so the decoder gets the count by dividing the length by 121.
    EXPECT_EQ(encoded.size(), 3 * 121U);
    const auto decoded = deserialize(registry, encoded);
    ASSERT_EQ(decoded.size(), 3U);
    // The last element shows that the decoder steps by the right size. Encoding the decoded list
    // again then covers the remaining fields, as TestValidator declares no equality operator.
    EXPECT_EQ(decoded[2].pubkey, validators[2].pubkey);
    EXPECT_EQ(serialize(registry, decoded), encoded);
}

/// {a: uint64, b: List[uint64, 1024], c: Bytes4, d: ByteList[256]}
struct Mixed {
    std::uint64_t a = 0;
    std::vector<std::uint64_t> b;
    std::array<std::uint8_t, 4> c{};
    Bytes d;

    static auto ssz_fields(Unshaped) {
        return std::tuple{
            field("a", &Mixed::a, Uint64{}), field("b", &Mixed::b, List<Uint64>{{}, 1024}),
            field("c", &Mixed::c, ByteVector<4>{}), field("d", &Mixed::d, ByteList{256})};
    }
};

TEST(SszContainers, VariableSizeFieldsGoAfterTheFixedPartAtTheirOffsets) {
    const Container<Mixed> type;
    // The fixed part is 8 bytes for a, a 4-byte offset for b, 4 bytes for c and a 4-byte offset
    // for d, 20 in all. So b starts at 20 (0x14), its three values take 24 bytes, and d starts at
    // 44 (0x2c). Offsets count from the start of the container.
    const Mixed value{7, {1, 2, 3}, {1, 2, 3, 4}, text_bytes("hi")};
    const Bytes encoded = serialize(type, value);
    EXPECT_EQ(to_hex(encoded),
              "070000000000000014000000010203042c000000010000000000000002000000000000000300000000"
              "0000006869");
    EXPECT_EQ(to_hex(type.root(value)),
              "8227cb87e059764fe48206ad676dce79ccfc81234ac3139eed275c545ed5d15f");
    EXPECT_FALSE(type.is_fixed_size());

    const Mixed back = deserialize(type, encoded);
    EXPECT_EQ(back.a, 7U);
    EXPECT_EQ(back.b, value.b);
    EXPECT_EQ(back.c, value.c);
    EXPECT_EQ(back.d, value.d);
}

/// A variant of a container chosen at run time: field `since` joins when `later` is set, as a
/// fork's fields join the previous fork's.
struct Versioned {
    std::uint64_t first = 0;
    std::uint64_t since = 0;

    // The shape is a plain bool here, handed over by Container<Versioned, bool>. The last argument
    // of field says whether the entry belongs to the variant; the member itself exists in the
    // struct either way.
    static auto ssz_fields(bool later) {
        return std::tuple{field("first", &Versioned::first, Uint64{}),
                          field("since", &Versioned::since, Uint64{}, later)};
    }
};

TEST(SszContainers, AFieldOutsideTheVariantIsNeitherWrittenNorHashed) {
    // The member since holds 9 even for the variant without it, so a leak into the bytes or the
    // root would show.
    const Versioned value{5, 9};
    EXPECT_EQ(to_hex(serialize(Container<Versioned, bool>{false}, value)), "0500000000000000");
    // With one field left, the container's tree is a single leaf, so its root is the field's root.
    // Hashing in a zero leaf for the missing field would give another value.
    EXPECT_EQ(hash_tree_root(Container<Versioned, bool>{false}, value), uint64_root(5));
    EXPECT_EQ(to_hex(serialize(Container<Versioned, bool>{true}, value)),
              "05000000000000000900000000000000");
    const Root both[] = {uint64_root(5), uint64_root(9)};
    EXPECT_EQ(hash_tree_root(Container<Versioned, bool>{true}, value), container_root(both));
}

// The vectors below are @chainsafe/ssz 1.7.0's for the same types and values.

struct Checkpoint {
    std::uint64_t epoch = 0;
    Root root{};

    static auto ssz_fields(Unshaped) {
        return std::tuple{field("epoch", &Checkpoint::epoch, Uint64{}),
                          field("root", &Checkpoint::root, ByteVector<32>{})};
    }
};

/// {flag: boolean, checkpoints: Vector[Checkpoint, 3], flags: List[uint8, 2^40],
///  bits: Bitlist[16], tail: uint64}
struct Nested {
    bool flag = false;
    std::vector<Checkpoint> checkpoints;
    std::vector<std::uint8_t> flags;
    std::vector<bool> bits;
    std::uint64_t tail = 0;

    static auto ssz_fields(Unshaped) {
        using S = Nested;
        return std::tuple{
            field("flag", &S::flag, Boolean{}),
            field("checkpoints", &S::checkpoints, Vector<Container<Checkpoint>>{{}, 3}),
            field("flags", &S::flags, List<Uint8>{{}, std::uint64_t{1} << 40}),
            field("bits", &S::bits, Bitlist{16}), field("tail", &S::tail, Uint64{})};
    }
};

// Fills all 32 bytes of the root with one value, so that each checkpoint is easy to find in the
// hex of an encoding.
Checkpoint checkpoint(std::uint64_t epoch, std::uint8_t fill) {
    Checkpoint out{epoch, {}};
    out.root.fill(fill);
    return out;
}

TEST(SszContainers, NestedContainersVectorsOfThemAndBitlists) {
    const Container<Nested> type;
    // The vector's elements have a fixed size, so its 3 * 40 bytes stand in the fixed part without
    // an offset. That part is 1 + 120 + 4 + 4 + 8 = 137 bytes, which puts flags at 0x89 and, after
    // its 5 bytes, bits at 0x8e. The tail comes before both, as it is in the fixed part. The bits
    // 0, 1, 1 give 0x06, and the delimiting bit at position 3 makes it 0x0e.
    const Nested value{true,
                       {checkpoint(1, 0xaa), checkpoint(2, 0xbb), checkpoint(3, 0xcc)},
                       {7, 0, 1, 2, 3},
                       {false, true, true},
                       ~std::uint64_t{0}};
    const Bytes encoded = serialize(type, value);
    EXPECT_EQ(to_hex(encoded), "010100000000000000" + std::string(64, 'a') + "0200000000000000" +
                                   std::string(64, 'b') + "0300000000000000" +
                                   std::string(64, 'c') +
                                   "890000008e000000ffffffffffffffff07000102030e");
    EXPECT_EQ(to_hex(type.root(value)),
              "068e70678316411ed9554f906c768c4dde6bf9928869590b628f74ab3915bc06");
    const Nested back = deserialize(type, encoded);
    EXPECT_EQ(back.bits, value.bits);
    EXPECT_EQ(back.flags, value.flags);
    EXPECT_EQ(back.checkpoints[2].root, value.checkpoints[2].root);
    EXPECT_EQ(serialize(type, back), encoded);

    // A limit of 100 is no power of two, so the tree is padded to 128 leaves, of which seven are
    // in use.
    std::vector<Checkpoint> seven;
    for (std::uint8_t i = 0; i < 7; ++i)
        seven.push_back(checkpoint(i, i));
    EXPECT_EQ(to_hex((List<Container<Checkpoint>>{{}, 100}.root(seven))),
              "5de48b23b75bd19960a81a548e9c425a9a7e66af694b6d83dde55f3270e22e61");
}

TEST(SszTypes, BitlistsCarryTheirDelimitingBit) {
    struct Case {
        std::vector<bool> bits;
        std::uint64_t limit;
        const char* encoded;
        const char* root;
    };
    // A set bit after the last value marks the length. Ten bits give 0x0d, then 0x03 for bits 8
    // and 9 plus 0x04 for the mark at position 10, which is 0x07. The empty list is the mark
    // alone, 0x01, and eight bits fill their byte, so the mark needs a byte of its own.
    const Case cases[] = {
        {{true, false, true, true, false, false, false, false, true, true},
         2048,
         "0d07",
         "f7c652fca471b1c7cff987c4db268b6d146019a74b513b1dc0591e06029be747"},
        {{}, 2048, "01", "e8e527e84f666163a90ef900e013f56b0a4d020148b2224057b719f351b003a6"},
        {std::vector<bool>(8, true), 8, "ff01",
         "017d2fa0f6934ed2354e4cdb7a2230ccf8f31fe758c7a47442e37fdea1d68bfe"},
    };
    for (const Case& c : cases) {
        const Bitlist type{c.limit};
        const Bytes encoded = serialize(type, c.bits);
        EXPECT_EQ(to_hex(encoded), c.encoded);
        // The delimiting bit belongs to the wire form only. In the root the length is mixed in
        // instead, so the packed bits are hashed without it.
        EXPECT_EQ(to_hex(type.root(c.bits)), c.root) << c.encoded;
        EXPECT_EQ(deserialize(type, encoded), c.bits) << c.encoded;
    }
    // A bitvector's length is part of its type, so no delimiting bit is written: bits 0 and 2 give
    // 0x05.
    EXPECT_EQ(to_hex(serialize(Bitvector{4}, {true, false, true, false})), "05");
}

TEST(SszTypes, ListsOfVariableSizeElementsHaveAnOffsetTable) {
    // Transactions: List[ByteList[2^30], 2^20].
    const List<ByteList> transactions{{std::uint64_t{1} << 30}, std::uint64_t{1} << 20};
    // Two 4-byte offsets come first, so the elements start at 8, and the second at 8 + 3 = 11
    // (0x0b). The decoder can tell the number of elements from the first offset, 8 / 4 = 2. The
    // empty second element starts where the input ends.
    const std::vector<Bytes> two{{1, 2, 3}, {}};
    const Bytes encoded = serialize(transactions, two);
    EXPECT_EQ(to_hex(encoded), "080000000b000000010203");
    EXPECT_EQ(to_hex(transactions.root(two)),
              "7bc47c609601fb6c3473291016439866dcde9fc762a8c83a3a57401534436989");
    EXPECT_EQ(deserialize(transactions, encoded), two);
    EXPECT_EQ(to_hex(transactions.root({})),
              "7ffe241ea60187fdb0187bfa22de35d1f9bed7ab061d9401fd47e34a54fbede1");
    // With no bytes there is no first offset to read a count from, so empty input has to be taken
    // as the empty list.
    EXPECT_TRUE(deserialize(transactions, Bytes{}).empty());
}

TEST(SszTypes, BasicListsPackTheirValuesIntoChunks) {
    // 37 values are nine full chunks and a tenth that holds one value and 24 bytes of padding.
    std::vector<std::uint64_t> many;
    for (std::uint64_t i = 0; i < 37; ++i)
        many.push_back(i * 1000003);
    EXPECT_EQ(to_hex((List<Uint64>{{}, 1024}.root(many))),
              "782e6e627e1f0c2549ed2524ffd45bc586b4140599ef94b472a038a9f81f30a4");
    const std::vector<std::uint64_t> five{1, 2, 3, 4, 5};
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    // Here and in the next check the descriptor has to agree with the free function for the same
    // values.
    EXPECT_EQ((Vector<Uint64>{{}, 5}.root(five)), uint64_vector_root(five));
    EXPECT_EQ((List<Uint64>{{}, 1024}.root(five)), uint64_list_root(five, 1024));
}

TEST(SszMerkleizer, BuiltAsTheChunksComeItIsTheWholeTree) {
    // The limits take in 0, a single chunk, powers of two, and 5 and 100, whose trees are padded
    // to 8 and 128 leaves.
    for (const std::uint64_t limit : {0U, 1U, 2U, 5U, 8U, 64U, 100U}) {
        std::vector<Root> chunks;
        // At the top of each pass chunks holds exactly count entries, so each limit is tried from
        // the empty tree up to the full one. For limit 0 the range still reaches 1, and the break
        // leaves just the empty case.
        for (std::uint64_t count = 0; count <= std::max<std::uint64_t>(limit, 1); ++count) {
            if (count > limit) break;
            Merkleizer tree;
            for (const Root& chunk : chunks)
                tree.add(chunk);
            EXPECT_EQ(tree.finish(limit), merkleize(chunks, limit)) << count << " of " << limit;
            // The first byte, count + 1, runs from 1 to at most 101 and never wraps, so the chunks
            // differ from one another and from zero padding. A swapped or lost chunk therefore
            // changes the root.
            Root next{};
            next[0] = static_cast<std::uint8_t>(count + 1);
            next[31] = 0x5a;
            chunks.push_back(next);
        }
    }
    // Zero chunks that were added count towards the limit like others, even though they look the
    // same as padding.
    Merkleizer full;
    full.add(Root{});
    full.add(Root{});
    EXPECT_EQ(test::failure_of([&] { full.finish(1); }), "2 chunks exceed the type's limit of 1");
}

// The registry's roots are made from its validators' roots, on the threads that made the
// validators: the same root as from the elements, padded to the limit, and the limit still held.
TEST(SszRoots, ListRootFromElementRootsIsTheListRoot) {
    const List<Container<Checkpoint>> checkpoints{{}, 16};
    // The counts are empty, one, a number that needs padding, and exactly the limit of 16.
    for (const std::uint64_t count : {0U, 1U, 5U, 16U}) {
        std::vector<Checkpoint> values;
        std::vector<Root> roots;
        for (std::uint64_t i = 0; i < count; ++i) {
            values.push_back(checkpoint(i, static_cast<std::uint8_t>(i + 1)));
            roots.push_back(Container<Checkpoint>{}.root(values.back()));
        }
        EXPECT_EQ(checkpoints.root_of_elements(roots), checkpoints.root(values)) << count;
    }
    // One more than the limit of 16. Both ways of making the root have to give the same
    // diagnostic, so a caller sees no difference between them.
    const std::vector<Root> too_many(17);
    EXPECT_EQ(test::failure_of([&] { checkpoints.root_of_elements(too_many); }),
              test::failure_of([&] { checkpoints.root(std::vector<Checkpoint>(17)); }));
}

// Progressive lists and containers (EIP-7916, EIP-7495) as Gloas declares its types, against
// @chainsafe/ssz 1.7.0's ProgressiveListBasicType, ProgressiveListCompositeType,
// ProgressiveByteListType, ProgressiveBitListType and ProgressiveContainerType.

TEST(SszProgressive, ListsGrowBySubtreesOfOneFourSixteenChunks) {
    // The limit is given as 0 and does not cap a progressive list: up to 100 values are hashed
    // below.
    const List<Uint64> progressive{{}, 0, Layout::progressive};
    struct Case {
        std::uint64_t count;
        const char* root;
    };
    // Counts that end inside and at the edge of the subtrees of 1, 4 and 16 chunks (4 values each).
    const Case cases[] = {
        {0, "f5a5fd42d16a20302798ef6ed309979b43003d2320d9f0e8ea9831a92759fb4b"},
        {1, "e832d263aaa8f9417d9f45a702834f6961ee7b15ad4d3d27f2b0f4fe79d33031"},
        {4, "38a2ad8b1b48d4657a22493a3221c0ba12b9b70c62269c08c598c512abcad424"},
        {5, "d7b84b65c6cadc1bfa8c938c96b24d25e255d3ff4a05422d6a745328019f65e3"},
        {21, "15a7798c5243aae5d7fb236a593a5931a1841a54f200a43f0adfc9b55612274d"},
        {37, "47bd97001224fa3c932850f8eebe32f5a8d713b29f7c0ef8b60742fd94792a1c"},
        {100, "4a23128f0fc26649f3b7f150a88834e0c4848b357c8f0c8524cd324f937f31fc"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint64_t> values;
        for (std::uint64_t i = 0; i < c.count; ++i)
            values.push_back(i * 1000003);
        EXPECT_EQ(to_hex(progressive.root(values)), c.root) << c.count;
    }

    const List<Container<Checkpoint>> checkpoints{{}, 0, Layout::progressive};
    // Each checkpoint is one chunk, its own root, so the subtrees end at 1, 5 and 21 elements.
    // Counts 2, 6 and 22 each put a first element into a new subtree.
    const Case composite[] = {
        {1, "03b28799b6c001d2a449bee88f2423870c1aa47bbcc60c3a00b3da008571ac43"},
        {2, "0815306e1b9498653c042d4b6717d07c7d6d24b50f2a5a731e3477ef46b80595"},
        {6, "78162ade2b2a2f8633f592b8a92095f220efe2050d35af3f77ae8544e16ab446"},
        {7, "26297d3ee2bf21ba76dafd060c2481268ee86554e82f06d4b4f7fc2f653c4d0e"},
        {22, "72c3934d6299c5b28fd13088d34bda7025f9963b2e44b8e76ee479f1e369ec2c"},
    };
    for (const Case& c : composite) {
        std::vector<Checkpoint> values;
        for (std::uint64_t i = 0; i < c.count; ++i)
            values.push_back(checkpoint(i, static_cast<std::uint8_t>(i)));
        EXPECT_EQ(to_hex(checkpoints.root(values)), c.root) << c.count;
        // The same root has to come from element roots made beforehand, so root_of_elements must
        // follow the progressive layout as well.
        std::vector<Root> roots;
        roots.reserve(values.size());
        for (const Checkpoint& value : values)
            roots.push_back(Container<Checkpoint>{}.root(value));
        EXPECT_EQ(to_hex(checkpoints.root_of_elements(roots)), c.root) << c.count;
    }

    const ByteList bytes{0, Layout::progressive};
    EXPECT_EQ(to_hex(bytes.root(text_bytes("vardel"))),
              "981e726feb20fcdeb4a4d48d573cde2d4d67e40eda810e9082a2839a280f7b00");
    // 200 bytes are seven chunks, the last one partly filled: one in the first subtree, four in
    // the second and two in the third.
    EXPECT_EQ(to_hex(bytes.root(Bytes(200, 7))),
              "675ba07087170be4a250e32580bcb46a0eb3483d907e0a71334926207e2666a2");
    const Bitlist bits{0, Layout::progressive};
    // The same ten bits as in the limited Bitlist test, with the same bytes 0d07. The layout
    // changes the root and not the wire form.
    const std::vector<bool> ten{true, false, true, true, false, false, false, false, true, true};
    EXPECT_EQ(to_hex(serialize(bits, ten)), "0d07");
    EXPECT_EQ(to_hex(bits.root(ten)),
              "a698667e50db55b6c672fc8485eb97b173e5cc8f47a2ec7b374777459a198be6");
}

/// ProgressiveContainer(active_fields=[1, 0, 1, 1]) {a: uint64, c: uint64,
/// d: ProgressiveList[uint64]}: the field at position 1 (b) has left the container, as a field
/// a fork drops; with `progressive` false it is the plain container of all four.
struct Evolving {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::uint64_t c = 0;
    std::vector<std::uint64_t> d;

    // One flag chooses three things together: the layout of d, whether b is a gap, and, through
    // ssz_layout, the layout of the container. A gap is neither written nor hashed as a value but
    // keeps its position, so c and d stay at positions 2 and 3.
    static auto ssz_fields(bool progressive) {
        const Layout layout = progressive ? Layout::progressive : Layout::limited;
        return std::tuple{
            field("a", &Evolving::a, Uint64{}),
            field("b", &Evolving::b, Uint64{}, progressive ? Presence::gap : Presence::active),
            field("c", &Evolving::c, Uint64{}),
            field("d", &Evolving::d, List<Uint64>{{}, 16, layout})};
    }
    // This is the layout of the container's own tree, separate from that of the list d inside it.
    // Dropped inherits this function and replaces only ssz_fields.
    static Layout ssz_layout(bool progressive) {
        return progressive ? Layout::progressive : Layout::limited;
    }
};

TEST(SszProgressive, ContainersMixInTheirActiveFields) {
    const Container<Evolving, bool> type{true};
    // b holds 77 to show that it stays out. The fixed part is 8 bytes for a, 8 for c and 4 for d's
    // offset, so d starts at 20 (0x14).
    const Evolving value{5, 77, 9, {1, 2, 3}};
    const Bytes encoded = serialize(type, value);
    EXPECT_EQ(to_hex(encoded),
              "0500000000000000090000000000000014000000010000000000000002000000000000000300000000"
              "000000");
    EXPECT_EQ(to_hex(type.root(value)),
              "7d21a01ea88894cc8e381be8d3aa64e5dbdc4078440cab63bca8bddd7ba39b1f");
    const Evolving back = deserialize(type, encoded);
    EXPECT_EQ(back.d, value.d);
    // The bytes say nothing about b, so the decoded value keeps the member's default and not the
    // 77 that was encoded.
    EXPECT_EQ(back.b, 0U);

    const Container<Evolving, bool> plain{false};
    // In the plain variant b is an ordinary field: its 77 is the second of four leaves, and d is
    // hashed as a list with limit 16.
    const Root fields[] = {uint64_root(5), uint64_root(77), uint64_root(9),
                           uint64_list_root(value.d, 16)};
    EXPECT_EQ(plain.root(value), container_root(fields));
}

/// Evolving's fields as a fork that drops b would declare them: b is absent, not a gap, so the
/// variant is ProgressiveContainer(active_fields=[1, 1, 1]) {a, c, d}, as Gloas's state drops
/// its payload header and puts latest_block_hash in the next position.
struct Dropped : Evolving {
    // Hides the function of the base, so Container<Dropped, bool> sees b as absent. The members
    // are inherited, which makes &Dropped::a a pointer to a member of Evolving.
    static auto ssz_fields(bool progressive) {
        const Layout layout = progressive ? Layout::progressive : Layout::limited;
        return std::tuple{field("a", &Dropped::a, Uint64{}),
                          field("b", &Dropped::b, Uint64{}, Presence::absent),
                          field("c", &Dropped::c, Uint64{}),
                          field("d", &Dropped::d, List<Uint64>{{}, 16, layout})};
    }
};

TEST(SszProgressive, AFieldAForkDropsTakesNoPosition) {
    Dropped value;
    value.a = 5;
    value.b = 77;
    value.c = 9;
    value.d = {1, 2, 3};
    const Container<Dropped, bool> type{true};
    // Three roots and three active bits: with b absent, c moves up to position 1 and d to 2. The
    // list is built with limit 0 while Dropped declares 16, and the roots agree because the
    // progressive layout does not use the limit.
    const Root fields[] = {uint64_root(5), uint64_root(9),
                           List<Uint64>{{}, 0, Layout::progressive}.root(value.d)};
    EXPECT_EQ(type.root(value), progressive_container_root(fields, ActiveFields{1, 1, 1}));
    // The wire form is that of the gap's variant: b is in neither.
    EXPECT_EQ(serialize(type, value), serialize(Container<Evolving, bool>{true}, value));
}

TEST(SszTypes, BytesThatAreNoValueOfTheTypeAreRefused) {
    const Container<Mixed> mixed;
    // The layout the broken copies start from: a in bytes 0 to 7, b's offset (20) in 8 to 11, c in
    // 12 to 15, d's offset (28) in 16 to 19, then 8 bytes of b and 2 of d.
    const Bytes good = serialize(mixed, Mixed{7, {1}, {}, text_bytes("hi")});
    struct Case {
        Bytes bytes;
        std::string message;
    };
    Bytes bad_offset = good;
    bad_offset[8] = 0x13;  // the fixed part is 20 bytes
    Bytes short_list = good;
    short_list[16] = 27;  // d's offset one byte early: b is 7 bytes
    // The first case stops after 10 bytes, with only two of the four bytes of b's offset. In the
    // last one b runs from 20 to 27, and the 7 bytes between cannot be split into uint64 values.
    const Case cases[] = {
        {Bytes(good.begin(), good.begin() + 10),
         "not a valid SSZ Container: the offset of b is missing"},
        {bad_offset,
         "not a valid SSZ Container: the fixed part is 20 bytes, the serialisation says otherwise"},
        {short_list, "not a valid SSZ List: 7 bytes are no whole number of 8-byte elements"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::failure_of([&] { deserialize(mixed, c.bytes); }), c.message);
    EXPECT_EQ(test::failure_of([] { deserialize(Boolean{}, Bytes{2}); }),
              "not a valid SSZ boolean: the byte 2");
    // The delimiting bit has to be in the last byte; a last byte of zero leaves the length
    // undefined, whatever comes before it.
    EXPECT_EQ(test::failure_of([] {
                  deserialize(Bitlist{8}, Bytes{0xff, 0x00});
              }),
              "not a valid SSZ Bitlist: no delimiting bit");
    // 0x3f has its highest set bit at position 5. That one is the delimiter, which leaves five
    // values for a limit of four.
    EXPECT_EQ(test::failure_of([] { deserialize(Bitlist{4}, Bytes{0x3f}); }),
              "not a valid SSZ Bitlist: 5 bits exceed the list's limit of 4");
    // Lengths are checked on the way out too, so a value that does not fit its type fails in
    // serialize and produces no bytes.
    EXPECT_EQ(test::failure_of([] {
                  serialize(Vector<Uint64>{{}, 3}, {1, 2});
              }),
              "not a valid SSZ Vector: 2 elements, not 3");
    EXPECT_EQ(test::failure_of([] {
                  serialize(List<Uint64>{{}, 1}, {1, 2});
              }),
              "not a valid SSZ List: 2 elements exceed the list's limit of 1");
}

TEST(SszRoots, MoreThanTheLimitIsRefused) {
    const std::vector<std::uint64_t> five{1, 2, 3, 4, 5};
    EXPECT_EQ(test::failure_of([&] { uint64_list_root(five, 4); }),
              "5 values exceed the list's limit of 4");
    // Six bytes and the limit of five both round up to one chunk, so a check on chunks alone would
    // let this pass. The limit has to be compared in the list's own unit, as the messages with
    // values, bytes and chunks show.
    EXPECT_EQ(test::failure_of([&] { byte_list_root(text_bytes("vardel"), 5); }),
              "6 bytes exceed the list's limit of 5");
    const Root roots[3]{};
    EXPECT_EQ(test::failure_of([&] { list_root(roots, 2); }),
              "3 chunks exceed the type's limit of 2");
}

}  // namespace
}  // namespace vardel::ssz
