// Encodings and hash tree roots against the values @chainsafe/ssz 1.7.0 (Lodestar's SSZ) gives
// for the same types and values, and two roots every deposit contract and client knows.
#include "core/ssz/ssz.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/derivation/hex.hpp"
#include "tests/support/failure_of.hpp"

namespace vardel::ssz {
namespace {

using derivation::test::to_hex;

std::vector<std::uint8_t> text_bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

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
    const Root fields[] = {byte_vector_root(std::array<std::uint8_t, 4>{}), zero};
    EXPECT_EQ(to_hex(container_root(fields)),
              "f5a5fd42d16a20302798ef6ed309979b43003d2320d9f0e8ea9831a92759fb4b");
    EXPECT_EQ(zero_root(1), container_root(fields));
}

TEST(SszRoots, BasicListsVectorsAndBitvectors) {
    const std::vector<std::uint64_t> five{1, 2, 3, 4, 5};
    EXPECT_EQ(to_hex(uint64_vector_root(five)),
              "bf033e82435fc6915833d0f0325b9a752b2bef67493b9d27939e9b2fef56a5a8");
    EXPECT_EQ(to_hex(uint64_list_root(five, 1024)),
              "aafba89dc9439152ce085c3a18ebaa9a2f38d405a6438557799db77d0c4ea345");
    std::vector<std::uint64_t> balances;
    for (std::uint64_t i = 0; i < 9; ++i)
        balances.push_back(32'000'000'000 + i);
    EXPECT_EQ(to_hex(uint64_list_root(balances, std::uint64_t{1} << 40)),
              "01c61d8b467bc076d41908a7cc881ca43ee528579f8552218179ea8d292103a4");

    EXPECT_EQ(to_hex(byte_list_root(text_bytes("vardel"), 256)),
              "8fa5403995ad4ed488e8f27e419dba851994e11585f5ba3fa864c3941af1c1ff");
    EXPECT_EQ(to_hex(byte_list_root({}, 32)),
              "f5a5fd42d16a20302798ef6ed309979b43003d2320d9f0e8ea9831a92759fb4b");

    const std::uint8_t four_bits[] = {0b0101};
    EXPECT_EQ(to_hex(bitvector_root(four_bits, 4)),
              "0500000000000000000000000000000000000000000000000000000000000000");
    const auto every_third = filled<64>([](std::size_t byte) {
        unsigned bits = 0;
        for (unsigned b = 0; b < 8; ++b)
            if ((byte * 8 + b) % 3 == 0) bits |= 1U << b;
        return bits;
    });
    EXPECT_EQ(to_hex(bitvector_root(every_third, 512)),
              "146a85e85e44a166b9d324a4f3d871f9342f78c5555649db3f949952a7530cdc");
}

/// Validator k of the reference: its pubkey bytes (i * 7 + k), credentials 0x01 then
/// (i * 13 + k), 32 ETH, active from genesis, never exiting.
struct TestValidator {
    std::array<std::uint8_t, 48> pubkey;
    std::array<std::uint8_t, 32> credentials;

    explicit TestValidator(unsigned k)
        : pubkey(filled<48>([k](std::size_t i) { return (i * 7 + k) & 0xFF; })),
          credentials(filled<32>([k](std::size_t i) { return i == 0 ? 1 : (i * 13 + k) & 0xFF; })) {
    }

    static constexpr std::uint64_t FAR_FUTURE = ~std::uint64_t{0};

    Root root() const {
        const Root fields[] = {byte_vector_root(pubkey),
                               byte_vector_root(credentials),
                               uint64_root(32'000'000'000),
                               uint64_root(0),  // slashed: false
                               uint64_root(0),
                               uint64_root(0),
                               uint64_root(FAR_FUTURE),
                               uint64_root(FAR_FUTURE)};
        return container_root(fields);
    }

    Bytes encoded() const {
        ContainerWriter out;
        out.bytes(pubkey);
        out.bytes(credentials);
        out.uint64(32'000'000'000);
        out.bytes(std::array<std::uint8_t, 1>{0});
        for (const std::uint64_t epoch :
             {std::uint64_t{0}, std::uint64_t{0}, FAR_FUTURE, FAR_FUTURE})
            out.uint64(epoch);
        return std::move(out).finish();
    }
};

TEST(SszContainers, FixedSizeContainersAndListsOfThem) {
    ContainerWriter fork;
    fork.bytes(std::array<std::uint8_t, 4>{0x10, 0, 0, 0x38});
    fork.bytes(std::array<std::uint8_t, 4>{0x60, 0, 0, 0x38});
    fork.uint64(12345);
    EXPECT_EQ(to_hex(std::move(fork).finish()), "10000038600000383930000000000000");
    const Root fork_fields[] = {byte_vector_root(std::array<std::uint8_t, 4>{0x10, 0, 0, 0x38}),
                                byte_vector_root(std::array<std::uint8_t, 4>{0x60, 0, 0, 0x38}),
                                uint64_root(12345)};
    EXPECT_EQ(to_hex(container_root(fork_fields)),
              "c0168f33de1e5ebaf5a16f343027be2f66ead1d8ba3b9b13f698f475ba9f4775");

    const TestValidator first(0);
    EXPECT_EQ(to_hex(first.root()),
              "80830e2c14924ac811473a28df1d450d55d1202c834b5381c5061e4a297584e5");
    EXPECT_EQ(to_hex(first.encoded()),
              "00070e151c232a31383f464d545b626970777e858c939aa1a8afb6bdc4cbd2d9e0e7eef5fc030a1118"
              "1f262d343b4249010d1a2734414e5b6875828f9ca9b6c3d0ddeaf704111e2b3845525f6c7986930040"
              "5973070000000000000000000000000000000000000000ffffffffffffffffffffffffffffffff");
    const Root validators[] = {first.root(), TestValidator(1).root(), TestValidator(2).root()};
    EXPECT_EQ(to_hex(list_root(validators, std::uint64_t{1} << 40)),
              "df0bf8df7e4078b43031a6fac7edcdad3aa67d7670ce8cad14abbe1f5f4ea89e");
}

TEST(SszContainers, VariableSizeFieldsGoAfterTheFixedPartAtTheirOffsets) {
    // {a: uint64, b: List[uint64, 1024], c: Bytes4, d: ByteList[256]}
    const std::vector<std::uint64_t> b{1, 2, 3};
    const std::array<std::uint8_t, 4> c{1, 2, 3, 4};
    const auto d = text_bytes("hi");

    ContainerWriter out;
    out.uint64(7);
    Bytes list;
    for (const std::uint64_t value : b)
        put_uint64(list, value);
    out.variable(list);
    out.bytes(c);
    out.variable(d);
    EXPECT_EQ(to_hex(std::move(out).finish()),
              "070000000000000014000000010203042c000000010000000000000002000000000000000300000000"
              "0000006869");

    const Root fields[] = {uint64_root(7), uint64_list_root(b, 1024), byte_vector_root(c),
                           byte_list_root(d, 256)};
    EXPECT_EQ(to_hex(container_root(fields)),
              "8227cb87e059764fe48206ad676dce79ccfc81234ac3139eed275c545ed5d15f");
}

TEST(SszRoots, MoreThanTheLimitIsRefused) {
    const std::vector<std::uint64_t> five{1, 2, 3, 4, 5};
    EXPECT_EQ(test::failure_of([&] { uint64_list_root(five, 4); }),
              "5 values exceed the list's limit of 4");
    EXPECT_EQ(test::failure_of([&] { byte_list_root(text_bytes("vardel"), 5); }),
              "6 bytes exceed the list's limit of 5");
    const Root roots[3]{};
    EXPECT_EQ(test::failure_of([&] { list_root(roots, 2); }),
              "3 chunks exceed the type's limit of 2");
}

}  // namespace
}  // namespace vardel::ssz
