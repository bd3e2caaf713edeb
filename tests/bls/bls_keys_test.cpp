// Validator keys against published vectors: EIP-2333's test cases, and the EIP-2334 keys and a
// signature that @chainsafe/bls-keygen 0.4.0 with @chainsafe/blst 0.2.11 give for the
// development mnemonic. The vectors are checked on each build of blst that the CPU runs, and the
// builds against each other.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/bls/bls.hpp"
#include "core/derivation/derivation.hpp"
#include "tests/derivation/hex.hpp"
#include "tests/support/failure_of.hpp"

namespace vardel::bls {
namespace {

using derivation::test::from_hex;
using derivation::test::to_hex;

/// A key written as the EIP writes it, in decimal, as 64 hex digits.
std::string key_hex(const char* decimal) {
    // GMP writes no leading zeros, so the text is padded on the left: 255 becomes "ff" behind 62
    // zeros. The number must fit in 256 bits, because the pad length is unsigned and would wrap
    // for a longer text.
    std::string hex = mpz_class(decimal).get_str(16);
    return std::string(64 - hex.size(), '0') + hex;
}

/// Runs a test on one build of blst, then goes back to the one chosen at start.
class OnArithmetic : public testing::TestWithParam<Arithmetic> {
protected:
    // The skip returns before the switch, so a build whose instructions the CPU lacks is never
    // selected, and GoogleTest then leaves out the test body.
    void SetUp() override {
        if (!cpu_runs(GetParam())) GTEST_SKIP() << "this CPU lacks the build's instructions";
        use_arithmetic(GetParam());
    }
    // Runs after a skipped or failed test too. Without it the tests that follow would run on the
    // build set here.
    void TearDown() override { use_arithmetic(chosen_); }

private:
    // Initialised when GoogleTest constructs the fixture, which is before SetUp and once for each
    // test, so it holds the build in use before the switch.
    Arithmetic chosen_ = arithmetic();
};

std::string arithmetic_name(const testing::TestParamInfo<Arithmetic>& info) {
    // Indexed by the enum's value, so the order must follow the declaration of Arithmetic, and a
    // new build needs a name here or the index runs past the array.
    constexpr const char* NAMES[] = {"Portable", "Adx", "Extended"};
    return NAMES[static_cast<int>(info.param)];
}

// Each build is listed whether or not the CPU can run it, so one that cannot run is reported as
// skipped and does not silently disappear from the results.
INSTANTIATE_TEST_SUITE_P(Blst, OnArithmetic,
                         testing::Values(Arithmetic::portable, Arithmetic::adx,
                                         Arithmetic::extended),
                         arithmetic_name);

// The seed is in hex and the two keys are in decimal, so the keys go through key_hex before they
// are compared. The cases include the lowest and the highest child index, 0 and 4294967295.
struct Eip2333Case {
    const char* seed;
    const char* master;
    std::uint32_t index;
    const char* child;
};

// EIP-2333, "Test Cases" 0 to 3.
const Eip2333Case EIP2333_CASES[] = {
    {"c55257c360c07c72029aebc1b53c05ed0362ada38ead3e3e9efa3708e53495531f09a6987599d18264c1e1c92f2cf"
     "1"
     "41630c7a3c4ab7c81b2f001698e7463b04",
     "6083874454709270928345386274498605044986640685124978867557563392430687146096", 0,
     "20397789859736650942317412262472558107875392172444076792671091975210932703118"},
    {"3141592653589793238462643383279502884197169399375105820974944592",
     "29757020647961307431480504535336562678282505419141012933316116377660817309383", 3141592653,
     "25457201688850691947727629385191704516744796114925897962676248250929345014287"},
    {"0099FF991111002299DD7744EE3355BBDD8844115566CC55663355668888CC00",
     "27580842291869792442942448775674722299803720648445448686099262467207037398656", 4294967295,
     "29358610794459428860402234341874281240803786294062035874021252734817515685787"},
    {"d4e56740f876aef8c010b86a40d5f56745a118d0906a34e69aec8c0db1cb8fa3",
     "19022158461524446591288038168518313374041767046816487870552872741050760015818", 42,
     "31372231650479070279774297061823572166496564838472787488249775572789064611981"},
};

TEST_P(OnArithmetic, Eip2333MasterAndChildKeysOfThePublishedCases) {
    for (const auto& c : EIP2333_CASES) {
        const auto seed = from_hex(c.seed);
        const SecretKey master = derive_master_key(seed);
        EXPECT_EQ(to_hex(master), key_hex(c.master)) << c.seed;
        // The child is derived from the computed master key and not from the published one, so a
        // wrong master key shows up as two failures.
        EXPECT_EQ(to_hex(derive_child_key(master, c.index)), key_hex(c.child)) << c.seed;
    }
}

// Ties the mnemonic step to the key derivation. The passphrase is part of the case: the same words
// with another passphrase give another seed.
TEST(Eip2333, FirstCaseFromItsMnemonic) {
    const auto seed = derivation::checked_seed(
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
        "abandon about",
        "TREZOR");
    // Compares text, which works because this case's seed is written in lower case, as to_hex
    // writes it.
    EXPECT_EQ(to_hex(seed), EIP2333_CASES[0].seed);
    EXPECT_EQ(to_hex(derive_master_key(seed)), key_hex(EIP2333_CASES[0].master));
}

// 31 bytes are 248 bits, one byte below the limit. The content does not matter, as the length
// alone decides.
TEST(Eip2333, SeedShorterThan256BitsIsRefused) {
    const std::vector<std::uint8_t> seed(31, 0x42);
    EXPECT_EQ(test::failure_of([&] { derive_master_key(seed); }),
              "an EIP-2333 seed needs at least 32 bytes");
}

// Used with an empty passphrase in the tests below; the expected keys and the signature hold only
// for that combination.
constexpr const char* DEV_MNEMONIC = "test test test test test test test test test test test junk";

// Both keys are public keys of 48 bytes, written as 96 hex digits, though the tree returns secret
// keys.
struct ValidatorCase {
    std::uint32_t index;
    const char* signing;
    const char* withdrawal;
};

// deriveEth2ValidatorKeys(deriveKeyFromMnemonic(DEV_MNEMONIC), index), public keys by blst.
const ValidatorCase VALIDATOR_CASES[] = {
    {0,
     "a39882700ed7f72fcdbac07081b7c0c912cb8647ed8494926e6c9c2fc1a7415c7c60e3afcc3d3278fe25b50b851c"
     "3ad5",
     "a7bc59c79d4e0f54da349bf9e57471fed26fdacceec2c4108dd724441244ac18145bc3e1c7edb391c0f08c69b8b4"
     "7e38"},
    {1,
     "8efdefbccd6479b9953a5ec6416e6d48201865968567379b213040dbf0be7efa00d66343c21a7e801d6bfd7403cf"
     "cfa7",
     "afe1ceb2a6d686286afac871702a503f93629b5e9c203d07df1a180cf77438a4accf4a55deb88453c4a3dc5dd5e7"
     "bb8b"},
    {2,
     "b7f682183f898daaf1b98f9e946c1ad58818fcf19d1922e867b8d54549d5551d39de3bba0b7d919e82b97f8dedba"
     "d03e",
     "97d27331641ffb2f91afb345f837032e3dc78a3422d8cf0f0b6ebe4b1f00085fd9fa097bc575448c2ffe023ae415"
     "4a45"},
    {63,
     "ab0b0a68c9ab8ef73338f8ee1bce7bdfb4fdd1020b4163bec31b952651141db4c8db7fc4b0c97cb8645ad2a58344"
     "c1c8",
     "a60551395076270a3ea581aa6f84375e25c99b93105c91536289aec918a4576809ada897ac61e2202440f61458d1"
     "c08c"},
};

TEST_P(OnArithmetic, Eip2334ValidatorKeysOfTheDevelopmentMnemonic) {
    // Created in the test body, after SetUp has switched builds, so whatever the tree computes up
    // front also comes from the build under test.
    const ValidatorKeyTree tree(derivation::checked_seed(DEV_MNEMONIC, ""));
    for (const auto& c : VALIDATOR_CASES) {
        const ValidatorKeys keys = tree.keys(c.index);
        EXPECT_EQ(to_hex(public_key(keys.signing)), c.signing) << c.index;
        EXPECT_EQ(to_hex(public_key(keys.withdrawal)), c.withdrawal) << c.index;
    }
}

// Walks the path by hand from the master key: PURPOSE, COIN_TYPE, validator 7, then 0, which is
// the withdrawal key. The signing key lies one step deeper, as child 0 of the withdrawal key.
TEST(Eip2334, TreeGivesThePathsKeys) {
    const auto seed = derivation::checked_seed(DEV_MNEMONIC, "");
    SecretKey key = derive_master_key(seed);
    // The U suffixes give the literals the type of the two constants; a braced list of mixed types
    // would not compile in a range for.
    for (const std::uint32_t index : {PURPOSE, COIN_TYPE, 7U, 0U})
        key = derive_child_key(key, index);
    EXPECT_EQ(to_hex(ValidatorKeyTree(seed).keys(7).withdrawal), to_hex(key));
    EXPECT_EQ(to_hex(ValidatorKeyTree(seed).keys(7).signing), to_hex(derive_child_key(key, 0)));
}

// The exact bytes can be pinned because a BLS signature has no random part: the same key and
// message always give the same signature.
TEST_P(OnArithmetic, SignatureOfTheProofOfPossessionSchemeAsChainSafeBlst) {
    const ValidatorKeyTree tree(derivation::checked_seed(DEV_MNEMONIC, ""));
    const ValidatorKeys keys = tree.keys(0);
    // Spelled out as single characters, so that no terminating zero becomes part of the signed
    // message.
    const std::vector<std::uint8_t> message{'v', 'a', 'r', 'd', 'e', 'l'};
    const Signature signature = sign(keys.signing, message);
    EXPECT_EQ(to_hex(signature),
              "a76301e6340005d89a85aa30a46fae02663a6462859e762f08d16a124f709020f671f081226684989c11"
              "8950682932880bbddd12a93247bb8ff743e535f0480c7ea769956bafa9ffdcfcae04299ae1f97958d869"
              "188504de937f7c5bca0c9c7c");

    const PublicKey key = public_key(keys.signing);
    EXPECT_TRUE(verify(key, message, signature));
    // 'l' is 0x6c and 'L' is 0x4c, so the two messages differ in a single bit.
    const std::vector<std::uint8_t> other_message{'v', 'a', 'r', 'd', 'e', 'L'};
    EXPECT_FALSE(verify(key, other_message, signature));
    // The wrong key belongs to the same validator, which catches a mix-up of the signing and
    // withdrawal roles.
    EXPECT_FALSE(verify(public_key(keys.withdrawal), message, signature));
    Signature broken = signature;
    // Flips the lowest bit of the last of the 96 bytes. The flags of a compressed point are in the
    // first byte, so only the coordinate changes, and verify has to return false whether or not
    // the bytes still decode to a point.
    broken[95] ^= 1;
    EXPECT_FALSE(verify(key, message, broken));
}

/// Everything a validator's deposit needs, as one build of blst computes it.
struct ValidatorOutput {
    std::string withdrawal_key, signing_key, signature, aggregate;
    bool verified = false;
    bool operator==(const ValidatorOutput&) const = default;
};

// Leaves the given build selected when it returns, so the caller has to restore the earlier one.
// The CPU must be able to run the build, which is not checked here.
std::vector<ValidatorOutput> outputs_on(Arithmetic arithmetic, const ValidatorKeyTree& tree) {
    use_arithmetic(arithmetic);
    std::vector<ValidatorOutput> outputs;
    for (std::uint32_t index = 0; index < 48; ++index) {
        const ValidatorKeys keys = tree.keys(index);
        // Length and content both vary with the validator, from one zero byte for index 0 to 48
        // bytes of 47 for the last; index 2 signs {2, 2, 2}.
        const std::vector<std::uint8_t> message(index + 1, static_cast<std::uint8_t>(index));
        const std::array<PublicKey, 2> pair{public_key(keys.withdrawal), public_key(keys.signing)};
        const Signature signature = sign(keys.signing, message);
        outputs.push_back({to_hex(pair[0]), to_hex(pair[1]), to_hex(signature),
                           to_hex(aggregate_public_keys(pair)),
                           verify(pair[1], message, signature)});
    }
    return outputs;
}

TEST(Arithmetic, EveryBuildOfBlstGivesTheSameBytes) {
    // Has to be read before the first call of outputs_on, which replaces the build chosen at
    // start.
    const Arithmetic chosen = arithmetic();
    const char* portable_asked =
        std::getenv("VARDEL_BLST_PORTABLE");  // NOLINT(concurrency-mt-unsafe)
    // Repeats the order of preference expected at start: extended before adx, and portable when
    // the CPU runs neither.
    const Arithmetic best = cpu_runs(Arithmetic::extended) ? Arithmetic::extended
                            : cpu_runs(Arithmetic::adx)    ? Arithmetic::adx
                                                           : Arithmetic::portable;
    // A variable that is set but empty counts as not set, so the best build is still expected
    // then.
    EXPECT_EQ(chosen,
              portable_asked != nullptr && *portable_asked != '\0' ? Arithmetic::portable : best);
    const ValidatorKeyTree tree(derivation::checked_seed(DEV_MNEMONIC, ""));
    // Portable serves as the reference and is run without asking cpu_runs; the other two are
    // compared only where the CPU has their instructions.
    const auto portable = outputs_on(Arithmetic::portable, tree);
    for (const Arithmetic other : {Arithmetic::adx, Arithmetic::extended}) {
        if (!cpu_runs(other)) continue;
        const auto outputs = outputs_on(other, tree);
        ASSERT_EQ(outputs.size(), portable.size());
        for (std::size_t i = 0; i < portable.size(); ++i)
            EXPECT_EQ(outputs[i], portable[i]) << "validator " << i << " on build " << int(other);
    }
    use_arithmetic(chosen);
    // Equal outputs alone would also hold if verification failed on each build, so the reference
    // is checked for success as well.
    for (std::size_t i = 0; i < portable.size(); ++i)
        EXPECT_TRUE(portable[i].verified) << "validator " << i;
}

}  // namespace
}  // namespace vardel::bls
