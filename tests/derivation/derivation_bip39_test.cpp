/*
 * Checks the BIP-39 steps from a phrase to its seed: the word list, the validation done by
 * check_mnemonic and the seed made by mnemonic_seed. Reference vectors cover valid phrases of 12,
 * 18 and 24 words, and a table of bad phrases covers each kind of refusal. The embedded word list
 * is checked by its digest, its order and, where one exists, a copy on disk.
 */
#include <cryptopp/sha.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/derivation/bip39.hpp"
#include "data/embedded.hpp"
#include "tests/derivation/hex.hpp"

namespace vardel::derivation {
namespace {

using test::from_hex;
using test::to_hex;

// Leaves a space after the last word too, so a closing word can be appended directly:
// repeat("abandon", 2) + "about" is "abandon abandon about". Used alone, it gives a phrase that
// ends in a space.
std::string repeat(std::string_view word, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out.append(word).append(" ");
    return out;
}

// The BIP-39 reference vectors for the English list, all with the passphrase "TREZOR".
struct Bip39Vector {
    std::string_view entropy;
    std::string mnemonic;
    std::string_view seed;
};

// The first row shows how the last word carries the checksum. 16 zero bytes are 128 bits, and 4
// bits of their SHA-256 are added, making 132 bits or 12 words of 11 bits. The last word holds 7
// entropy bits and the checksum 0011, which is index 3, "about". Another test picks the row at
// index 7, so new rows belong at the end.
const Bip39Vector BIP39_VECTORS[] = {
    {"00000000000000000000000000000000", repeat("abandon", 11) + "about",
     "c55257c360c07c72029aebc1b53c05ed0362ada38ead3e3e9efa3708e53495531f09a6987599d18264c1e1c92f2c"
     "f141630c7a3c4ab7c81b2f001698e7463b04"},
    {"7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f",
     "legal winner thank year wave sausage worth useful legal winner thank yellow",
     "2e8905819b8723fe2c1d161860e5ee1830318dbf49a83bd451cfb8440c28bd6fa457fe1296106559a3c80937a1c1"
     "069be3a3a5bd381ee6260e8d9739fce1f607"},
    {"80808080808080808080808080808080",
     "letter advice cage absurd amount doctor acoustic avoid letter advice cage above",
     "d71de856f81a8acc65e6fc851a38d4d7ec216fd0796d0a6827a3ad6ed5511a30fa280f12eb2e47ed2ac03b5c462a"
     "0358d18d69fe4f985ec81778c1b370b652a8"},
    {"ffffffffffffffffffffffffffffffff", "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo wrong",
     "ac27495480225222079d7be181583751e86f571027b0497b5b5d11218e0a8a13332572917f0f8e5a589620c6f15b"
     "11c61dee327651a14c34e18231052e48c069"},
    {"000000000000000000000000000000000000000000000000", repeat("abandon", 17) + "agent",
     "035895f2f481b1b0f01fcf8c289c794660b289981a78f8106447707fdd9666ca06da5a9a565181599b79f53b844d"
     "8a71dd9f439c52a3d7b3e8a79c906ac845fa"},
    {"7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f",
     "legal winner thank year wave sausage worth useful legal winner thank year wave sausage "
     "worth useful legal will",
     "f2b94508732bcbacbcc020faefecfc89feafa6649a5491b8c952cede496c214a0c7b3c392d168748f2d4a612bada"
     "0753b52a1c7ac53c1e93abd5c6320b9e95dd"},
    {"0000000000000000000000000000000000000000000000000000000000000000",
     repeat("abandon", 23) + "art",
     "bda85446c68413707090a52022edd26a1c9462295029f2e60cd7c4f2bbd3097170af7a4d73245cafa9c3cca8d561"
     "a7c3de6f5d4a10be8ed2a5e608d68f92fcc8"},
    {"9e885d952ad362caeb4efe34a8e91bd2",
     "ozone drill grab fiber curtain grace pudding thank cruise elder eight picnic",
     "274ddc525802f7c828d8ef7ddbcdc5304e87ac3535913611fbbfa986d0c9e5476c91689f9c8a54fd55bd38606aa6"
     "a8595ad213d4c9c9f9aca3fb217069a41028"},
    {"f585c11aec520db57dd353c69554b21a89b20fb0650966fa0a9d6f74fd989d8f",
     "void come effort suffer camp survey warrior heavy shoot primary clutch crush open amazing "
     "screen patrol group space point ten exist slush involve unfold",
     "01f5bced59dec48e362f2c45b5de68b9fd6c92c6634f44d6d40aab69056506f0e35524a518034ddc1192e1dacd32"
     "c1ed3eaa3c3b131c88ed8e7e54c49a5d0998"},
};

TEST(Bip39, ReferenceVectorsGiveTheirEntropyAndSeed) {
    for (const auto& v : BIP39_VECTORS) {
        CryptoPP::SecByteBlock entropy;
        // The entropy is an optional output: the refusal test below calls the same function
        // without it.
        const MnemonicCheck check = check_mnemonic(v.mnemonic, &entropy);
        ASSERT_EQ(check.fault, MnemonicFault::none) << v.mnemonic;
        EXPECT_EQ(to_hex(entropy), v.entropy) << v.mnemonic;

        // The seed depends on the phrase and the passphrase, so a wrong passphrase here would fail
        // each row even though the entropy matched.
        const auto seed = mnemonic_seed(v.mnemonic, "TREZOR");
        ASSERT_TRUE(seed.has_value()) << v.mnemonic;
        EXPECT_EQ(to_hex(*seed), v.seed) << v.mnemonic;
    }
}

TEST(Bip39, SeedIgnoresTheSpacingBetweenWords) {
    const std::string& canonical = BIP39_VECTORS[7].mnemonic;
    // Leading, doubled and trailing spaces, a tab, a line feed and a CRLF all stand between the
    // same twelve words. BIP-39 hashes the text of the phrase, so the spacing has to be reduced to
    // single spaces first or the seed would differ.
    const std::string spaced =
        "  ozone\tdrill  grab\nfiber curtain\r\ngrace pudding thank cruise elder eight picnic \n";
    const auto expected = mnemonic_seed(canonical, "TREZOR");
    const auto seed = mnemonic_seed(spaced, "TREZOR");
    ASSERT_TRUE(seed && expected);
    EXPECT_EQ(to_hex(*seed), to_hex(*expected));
}

TEST(Bip39, RefusalsSayWhyWithoutKeepingThePhrase) {
    struct Case {
        std::string phrase;
        MnemonicFault fault;
        std::size_t words;
        // Counts words from 1; 0 means that no single word is to blame, as with a wrong count or
        // checksum.
        std::size_t position;
        // Set when the unknown word would be in the list if it were written in lowercase.
        bool wrong_case;
    };
    // The word count is judged first, then the words, then the checksum. Twelve times "abandon"
    // has a valid count and known words, but its last word carries checksum 0 where 3 is needed.
    // The bytes c2 a0 are a no-break space in UTF-8: it does not separate words, so it sticks to
    // "about" and makes word 12 unknown.
    const Case cases[] = {
        {"", MnemonicFault::word_count, 0, 0, false},
        {repeat("abandon", 10) + "about", MnemonicFault::word_count, 11, 0, false},
        {repeat("abandon", 12) + "about", MnemonicFault::word_count, 13, 0, false},
        {repeat("abandon", 24) + "art", MnemonicFault::word_count, 25, 0, false},
        {repeat("abandon", 12), MnemonicFault::checksum, 12, 0, false},
        {repeat("abandon", 23) + "about", MnemonicFault::checksum, 24, 0, false},
        {repeat("abandon", 2) + "abandonx " + repeat("abandon", 8) + "about",
         MnemonicFault::unknown_word, 12, 3, false},
        {"Abandon " + repeat("abandon", 10) + "about", MnemonicFault::unknown_word, 12, 1, true},
        {repeat("abandon", 11) + "ABOUT", MnemonicFault::unknown_word, 12, 12, true},
        {repeat("abandon", 11) + "abou\xc3\xa9", MnemonicFault::unknown_word, 12, 12, false},
        {repeat("abandon", 11) + "about\xc2\xa0", MnemonicFault::unknown_word, 12, 12, false},
    };
    for (const auto& c : cases) {
        const MnemonicCheck check = check_mnemonic(c.phrase);
        EXPECT_EQ(check.fault, c.fault) << c.phrase;
        EXPECT_EQ(check.words, c.words) << c.phrase;
        EXPECT_EQ(check.position, c.position) << c.phrase;
        EXPECT_EQ(check.wrong_case, c.wrong_case) << c.phrase;
        // The seed function must refuse the same phrases by itself, so a caller that skips
        // check_mnemonic gets no seed from them.
        EXPECT_FALSE(mnemonic_seed(c.phrase, "").has_value()) << c.phrase;
    }
}

TEST(Bip39, EmbeddedWordListIsThePublishedOne) {
    std::uint8_t digest[CryptoPP::SHA256::DIGESTSIZE];
    CryptoPP::SHA256().CalculateDigest(
        digest, reinterpret_cast<const std::uint8_t*>(data::BIP39_ENGLISH.data()),
        data::BIP39_ENGLISH.size());
    EXPECT_EQ(to_hex(digest), "2f5eed53a4727b4bf8880d8f3f199efc90e58503646d9ff8eff3a2ed3b24dbda");
    // Each word stands for 11 bits, hence 2^11 = 2048 words. Counting line feeds also requires one
    // after the last word.
    EXPECT_EQ(std::count(data::BIP39_ENGLISH.begin(), data::BIP39_ENGLISH.end(), '\n'), 2048);

    const auto& words = english_words();
    EXPECT_EQ(words.front(), "abandon");
    EXPECT_EQ(words[1], "ability");
    EXPECT_EQ(words.back(), "zoo");
    // Order matters beyond lookup: adjacent_find compares neighbours only, so it proves that there
    // are no duplicates just because equal words would stand side by side in a sorted list.
    EXPECT_TRUE(std::is_sorted(words.begin(), words.end()));
    EXPECT_EQ(std::adjacent_find(words.begin(), words.end()), words.end());
}

TEST(Bip39, EmbeddedWordListMatchesTheSharedCopy) {
    // The macro must expand to a string literal, since it is joined to the rest of the path by
    // literal concatenation.
    const std::filesystem::path shared = VARDEL_SHARED_DIR "/data/bip39/english.txt";
    // GTEST_SKIP returns from the test, so the comparison below is not reached without the file.
    if (!std::filesystem::exists(shared)) GTEST_SKIP() << "no shared word list at " << shared;
    // Binary mode keeps line endings as they are, because the comparison is byte for byte.
    std::ifstream in(shared, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), data::BIP39_ENGLISH);
}

}  // namespace
}  // namespace vardel::derivation
