// The typed header against known genesis block hashes: the published networks (Frontier's
// header, London's, Shanghai's and Cancun's fields) and a Glamsterdam devnet with every fork to
// Amsterdam at genesis (its hash checked by Geth's rule in run_hash.py's amsterdam group).
#include "core/execution/block_header.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/execution/bytes.hpp"

namespace vardel::execution {
namespace {

template <std::size_t N>
std::array<std::uint8_t, N> fixed(std::string_view hex) {
    Bytes bytes;
    EXPECT_TRUE(decode_hex(hex.substr(2), bytes));
    std::array<std::uint8_t, N> out{};
    std::copy(bytes.begin(), bytes.end(), out.end() - static_cast<std::ptrdiff_t>(bytes.size()));
    return out;
}

Bytes data(std::string_view hex) {
    Bytes bytes;
    EXPECT_TRUE(decode_hex(hex.substr(2), bytes));
    return bytes;
}

struct KnownGenesis {
    const char* network;
    GenesisValues values;
    const char* state_root;
    GenesisForks forks;
    const char* block_hash;
};

GenesisValues values(std::uint64_t difficulty, std::uint64_t gas_limit, std::uint64_t timestamp,
                     std::string_view extra_data, std::string_view nonce) {
    GenesisValues v;
    v.difficulty = Uint256::of(difficulty);
    v.gas_limit = gas_limit;
    v.timestamp = timestamp;
    v.extra_data = data(extra_data);
    v.nonce = fixed<8>(nonce);
    return v;
}

const std::vector<KnownGenesis>& known_genesis_blocks() {
    static const std::vector<KnownGenesis> blocks = {
        {"mainnet",
         values(0x400000000, 0x1388, 0,
                "0x11bbe8db4e347b4e8c937c1c8370e4b5ed33adb3db69cbdb7a38e1e50b1b82fa", "0x42"),
         "0xd7f8974fb5ac78d9ac099b9ad5018bedc2ce0a72dad1827a1709da30580f0544",
         {},
         "0xd4e56740f876aef8c010b86a40d5f56745a118d0906a34e69aec8c0db1cb8fa3"},
        {"sepolia",
         values(0x20000, 0x1c9c380, 0x6159af19,
                "0x5365706f6c69612c20417468656e732c204174746963612c2047726565636521", "0x00"),
         "0x5eb6e371a698b8d68f665192350ffcecbbbf322916f4b51bd79bb6887da3f494",
         {.london = true},
         "0x25a5cc106eea7138acab33231d7160d69cb777ee0c2c553fcddf5138993e6dd9"},
        {"holesky",
         values(1, 0x17D7840, 1695902100, "0x", "0x1234"),
         "0x69d8c9d72f6fa4ad42d4702b433707212f90db395eb54dc20bc85de253788783",
         {.london = true},
         "0xb5f7f912443c940f21fd611f12828d75b534364ed9e95ca4e307729a4661bde4"},
        {"hoodi",
         values(1, 0x2255100, 1742212800, "0x", "0x1234"),
         "0xda87d7f5f91c51508791bbcbd4aa5baf04917830b86985eeb9ad3d5bfb657576",
         {.london = true, .shanghai = true, .cancun = true},
         "0xbbe312868b376a3001692a646dd2d7d1e4406380dfd86b98aa8a34d1557c971b"},
        {"examples/glamsterdam.yaml",
         values(0, 0x17d7840, 1767225600, "0x", "0x1234"),
         "0x7988e63a17bedef15ba5c249c81a9c7139b5966d00241a2bf3ba94760653181c",
         {.london = true, .shanghai = true, .cancun = true, .prague = true, .amsterdam = true},
         "0x140cc799808ca23e4253feb6148a3da6defe6550cd3d31722af404577ca5d7a7"},
    };
    return blocks;
}

TEST(BlockHeader, GenesisBlockHashesAreTheKnownOnes) {
    for (const KnownGenesis& known : known_genesis_blocks()) {
        SCOPED_TRACE(known.network);
        const BlockHeader header =
            genesis_block_header(known.values, fixed<32>(known.state_root), known.forks);
        EXPECT_EQ(hex_text(block_hash(header)), known.block_hash);
    }
}

// The forks decide which fields the header has; a field of a later fork is never there as
// zero bytes.
TEST(BlockHeader, FieldsOfInactiveForksAreAbsentWithTheirReason) {
    const KnownGenesis& hoodi = known_genesis_blocks()[3];
    const BlockHeader header =
        genesis_block_header(hoodi.values, fixed<32>(hoodi.state_root), hoodi.forks);
    std::vector<std::string> absent;
    std::vector<std::string_view> names;
    for (const HeaderField& field : header_fields(header)) {
        names.push_back(field.name);
        if (!field.value)
            absent.push_back(std::string(field.name) + ": " + std::string(field.absent_because));
    }
    EXPECT_EQ(names.size(), 23U);
    EXPECT_EQ(names.front(), "parentHash");
    EXPECT_EQ(names.back(), "slotNumber");
    EXPECT_EQ(absent, (std::vector<std::string>{
                          "requestsHash: Prague is not active at the genesis timestamp",
                          "blockAccessListHash: Amsterdam is not active at the genesis timestamp",
                          "slotNumber: Amsterdam is not active at the genesis timestamp"}));
    EXPECT_EQ(hex_text(*header.withdrawals_root),
              "0x56e81f171bcc55a6ff8345e692c0f86e5b48e01b996cadc001622fb5e363b421");
}

TEST(BlockHeader, Uint256KeepsTheMinimalBytes) {
    EXPECT_EQ(Uint256::of(std::uint64_t{0}).minimal(), "");
    EXPECT_EQ(hex_text(Uint256::of(std::uint64_t{0x3b9aca00}).minimal()), "0x3b9aca00");
    EXPECT_EQ(Uint256::of(std::string_view("\x01\x00", 2)).big_endian[30], 1);
}

}  // namespace
}  // namespace vardel::execution
