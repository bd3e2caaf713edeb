// Re-checks the published artefacts compiled into the programs against their published
// lengths, boundary bytes and Keccak-256 hashes.
#include <cryptopp/hex.h>
#include <cryptopp/keccak.h>
#include <gtest/gtest.h>

#include <string>

#include "data/embedded.hpp"

namespace vardel {
namespace {

// The `true` pumps the input through inside the constructor, so `out` is complete when it returns.
// The `false` asks for lowercase digits, which the expected values in the table use. Each filter
// owns the one attached to it, so the bare `new` needs no delete.
std::string hex_of(const std::string& bytes) {
    std::string out;
    CryptoPP::StringSource(bytes, true,
                           new CryptoPP::HexEncoder(new CryptoPP::StringSink(out), false));
    return out;
}

// HexDecoder passes over characters that are not hex digits without reporting them, so the text
// has to be checked before it gets here, as the test does with find_first_not_of.
std::string bytes_of(std::string_view hex) {
    std::string out;
    CryptoPP::StringSource(std::string(hex), true,
                           new CryptoPP::HexDecoder(new CryptoPP::StringSink(out)));
    return out;
}

template <typename Hash>
std::string digest_hex(std::string_view bytes) {
    Hash hash;
    // CalculateDigest writes DIGESTSIZE raw bytes into this buffer, so it must have its full size
    // beforehand.
    std::string digest(Hash::DIGESTSIZE, '\0');
    hash.CalculateDigest(reinterpret_cast<CryptoPP::byte*>(digest.data()),
                         reinterpret_cast<const CryptoPP::byte*>(bytes.data()), bytes.size());
    return hex_of(digest);
}

TEST(EmbeddedData, ContractCodesArePublishedArtefacts) {
    struct Case {
        const char* name;
        std::string_view file;
        std::size_t length;
        const char* first8;
        const char* last8;
        const char* keccak;
    };
    const Case cases[] = {
        {"deposit contract", data::DEPOSIT_CONTRACT_HEX, 6358, "6080604052600436",
         "6c634300060b0033", "6c029a231254fadb724d63be769f75eedd66362df034a3e663252b49d062a666"},
        {"EIP-4788", data::EIP4788_HEX, 97, "3373ffffffffffff", "9062001fff015500",
         "f57acd40259872606d76197ef052f3d35588dadf919ee1f0e3cb9b62d3f4b02c"},
        {"EIP-2935", data::EIP2935_HEX, 83, "3373ffffffffffff", "ff60014303065500",
         "6e49e66782037c0555897870e29fa5e552daf4719552131a0abce779daec0a5d"},
        {"EIP-7002", data::EIP7002_HEX, 504, "3373ffffffffffff", "4c025ff35b5f5ffd",
         "0345a365d2f4c5975b9f1599abe0a2ee76b7a3a731bc68781bd04c84e4858f50"},
        {"EIP-7251", data::EIP7251_HEX, 414, "3373ffffffffffff", "74025ff35b5f5ffd",
         "78c6cb5202685228bbcbfb992b1c4e116c7ec5ef11e25b8e92716cfc628ddd60"},
        {"EIP-8282 deposits", data::EIP8282_BUILDER_DEPOSIT_HEX, 628, "3373ffffffffffff",
         "b8025ff35b5f5ffd", "1dd29c1e0dbc3ab670d229dbd3438003ec9015c1df9058beeb64ff301b60b98d"},
        {"EIP-8282 exits", data::EIP8282_BUILDER_EXIT_HEX, 458, "3373ffffffffffff",
         "44025ff35b5f5ffd", "90a0b24eb190d6c50f00f6f751dc4c2778658abf3631aceb80586c43f8bd9f2f"},
        {"EIP-7997", data::EIP7997_FACTORY_HEX, 69, "7fffffffffffffff", "5050506014600cf3",
         "2fa86add0aed31f33a762c9d88e807c475bd51d0f52bd0955754b2608f7e4989"},
    };
    for (const Case& c : cases) {
        std::string_view text = c.file;
        // These two checks end the test instead of only recording a failure, because the substr
        // below relies on both: it cuts three characters without looking at them and would throw
        // on an empty text.
        ASSERT_TRUE(text.starts_with("0x")) << c.name;
        ASSERT_TRUE(text.ends_with("\n")) << c.name;
        // Drops the two characters of "0x" and the final newline: 97 bytes of code are 197
        // characters in the file, of which 194 remain.
        text = text.substr(2, text.size() - 3);
        EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string_view::npos) << c.name;
        const std::string code = bytes_of(text);
        EXPECT_EQ(code.size(), c.length) << c.name;
        EXPECT_EQ(hex_of(code.substr(0, 8)), c.first8) << c.name;
        EXPECT_EQ(hex_of(code.substr(code.size() - 8)), c.last8) << c.name;
        // Keccak-256 pads its input differently from the standardised SHA3-256, so the two hashes
        // of one code differ.
        EXPECT_EQ(digest_hex<CryptoPP::Keccak_256>(code), c.keccak) << c.name;
    }
}

}  // namespace
}  // namespace vardel
