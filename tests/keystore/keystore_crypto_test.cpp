// EIP-2335: its test vectors both ways, its password processing, and keystores refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json/read.hpp"
#include "core/keystore/keystore.hpp"
#include "tests/support/failure_of.hpp"

namespace vardel::keystore {
namespace {

// The EIP-2335 test vectors: one secret, password, salt and IV, encrypted with each KDF.
constexpr std::string_view VECTOR_PASSWORD =
    "\xf0\x9d\x94\xb1\xf0\x9d\x94\xa2\xf0\x9d\x94\xb0\xf0\x9d\x94\xb1\xf0\x9d\x94\xad\xf0\x9d\x94"
    "\x9e\xf0\x9d\x94\xb0\xf0\x9d\x94\xb0\xf0\x9d\x94\xb4\xf0\x9d\x94\xac\xf0\x9d\x94\xaf\xf0\x9d"
    "\x94\xa1\xf0\x9f\x94\x91";
// Kept as lower-case hex without "0x", the form hex_of writes, so that results can be compared as
// text. Its 64 digits are 32 bytes.
constexpr std::string_view VECTOR_SECRET =
    "000000000019d6689c085ae165831e934ff763ae46a2a6c172b3f1b60a8ce26f";
// The 96 digits are a 48-byte public key. It has no "0x" here because a keystore's pubkey member
// is written without one, and decrypt hands that text back.
constexpr std::string_view VECTOR_PUBKEY =
    "9612d7a727c9d0a22e185a1c768478dfe919cada9266988cb32359c11f2b7b27f4ae4040902382ae2910c15e2b42"
    "0d07";
// The same digits stand in the salt member of both JSON vectors. Encryption must be given exactly
// this salt, or the derived key and with it the ciphertext would differ.
constexpr std::string_view VECTOR_SALT =
    "d4e56740f876aef8c010b86a40d5f56745a118d0906a34e69aec8c0db1cb8fa3";
// Sixteen bytes, one AES block, shared by both vectors as well.
constexpr std::string_view VECTOR_IV = "264daa3f303d7259501c93d997d84fe6";

// The PBKDF2 vector as written here: EIP-2335's members in its order, without its description.
constexpr std::string_view PBKDF2_VECTOR = R"({
  "crypto": {
    "kdf": {
      "function": "pbkdf2",
      "params": {
        "dklen": 32,
        "c": 262144,
        "prf": "hmac-sha256",
        "salt": "d4e56740f876aef8c010b86a40d5f56745a118d0906a34e69aec8c0db1cb8fa3"
      },
      "message": ""
    },
    "checksum": {
      "function": "sha256",
      "params": {},
      "message": "8a9f5d9912ed7e75ea794bc5a89bca5f193721d30868ade6f73043c6ea6febf1"
    },
    "cipher": {
      "function": "aes-128-ctr",
      "params": {
        "iv": "264daa3f303d7259501c93d997d84fe6"
      },
      "message": "cee03fde2af33149775b7223e7845e4fb2c8ae1792e5f99fe9ecf474cc8c16ad"
    }
  },
  "pubkey": "9612d7a727c9d0a22e185a1c768478dfe919cada9266988cb32359c11f2b7b27f4ae4040902382ae2910c15e2b420d07",
  "path": "m/12381/60/0/0",
  "uuid": "64625def-3331-4eea-ab6f-782f3ed16a83",
  "version": 4
})";

// The scrypt vector as EIP-2335 writes it, description included.
constexpr std::string_view SCRYPT_VECTOR = R"({
    "crypto": {
        "kdf": {
            "function": "scrypt",
            "params": {
                "dklen": 32,
                "n": 262144,
                "p": 1,
                "r": 8,
                "salt": "d4e56740f876aef8c010b86a40d5f56745a118d0906a34e69aec8c0db1cb8fa3"
            },
            "message": ""
        },
        "checksum": {
            "function": "sha256",
            "params": {},
            "message": "d2217fe5f3e9a1e34581ef8a78f7c9928e436d36dacc5e846690a5581e8ea484"
        },
        "cipher": {
            "function": "aes-128-ctr",
            "params": {
                "iv": "264daa3f303d7259501c93d997d84fe6"
            },
            "message": "06ae90d55fe0a6e9c5c3bc5b170827b2e5cce3929ed3f116c2811e6366dfe20f"
        }
    },
    "description": "This is a test keystore that uses scrypt to secure the secret.",
    "pubkey": "9612d7a727c9d0a22e185a1c768478dfe919cada9266988cb32359c11f2b7b27f4ae4040902382ae2910c15e2b420d07",
    "path": "m/12381/60/3141592653/589793238",
    "uuid": "1d85ae20-35c5-4611-98e8-aa14a633906f",
    "version": 4
})";

// Reads the first N pairs of digits and ignores what follows them. Shorter text makes substr or
// stoi throw, so N may be at most half the length of the text. For "264d" the second pass takes
// the two digits at offset 2, "4d", and stores 77.
template <std::size_t N>
std::array<std::uint8_t, N> bytes_of(std::string_view hex) {
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i)
        bytes[i] =
            static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
    return bytes;
}

// Writes the high half of each byte first, so it undoes bytes_of: 0xd4 gives DIGITS[13] and then
// DIGITS[4], "d4".
std::string hex_of(std::span<const std::uint8_t> bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 15];
    }
    return text;
}

// Keeps the bytes in the order the hex gives them. The copy is needed because bytes_of returns a
// std::array, while encrypt and public_key are given a bls::SecretKey.
bls::SecretKey vector_secret() {
    const auto bytes = bytes_of<32>(VECTOR_SECRET);
    bls::SecretKey secret;
    std::copy(bytes.begin(), bytes.end(), secret.begin());
    return secret;
}

// Only the UUID differs between the two vectors, so it is the one value the caller passes. Fixing
// all three makes the output of encrypt repeatable.
Encryption vector_encryption(std::string_view uuid) {
    return Encryption{bytes_of<32>(VECTOR_SALT), bytes_of<16>(VECTOR_IV), std::string(uuid)};
}

// Returns a copy because the parsed document ends with this function. The part must exist and hold
// a message, since what find returns is dereferenced unchecked.
std::string crypto_member(const std::string& text, std::string_view part) {
    const json::Value keystore = json::parse_document(text, "keystore");
    const json::Value& crypto = *keystore.as_object().find("crypto");
    return std::string(crypto.as_object().find(part)->as_object().find("message")->as_string());
}

// Takes both KDFs through the same checks. The cost comes from "c" in the PBKDF2 vector and from
// "n" in the scrypt one, yet both arrive in kdf.cost.
TEST(Eip2335Vectors, DecryptToTheirSecret) {
    for (const std::string_view vector : {PBKDF2_VECTOR, SCRYPT_VECTOR}) {
        const Decrypted decrypted = decrypt(vector, VECTOR_PASSWORD, "vector.json");
        EXPECT_EQ(hex_of(decrypted.secret), VECTOR_SECRET);
        EXPECT_EQ(decrypted.pubkey, VECTOR_PUBKEY);
        EXPECT_EQ(decrypted.kdf.cost, 262144u);
    }
    EXPECT_EQ(decrypt(SCRYPT_VECTOR, VECTOR_PASSWORD, "v").kdf.kdf, Kdf::scrypt);
    // The index 3141592653 is larger than a signed 32-bit integer can hold, so a path that went
    // through one would come back changed.
    EXPECT_EQ(decrypt(SCRYPT_VECTOR, VECTOR_PASSWORD, "v").path, "m/12381/60/3141592653/589793238");
}

// Checks the key derivation without any keystore. The encryption tests below pass this same
// derived key to encrypt, so if they fail together with this one, look here first.
TEST(Eip2335Vectors, PublicKeyOfTheirSecretIsTheirs) {
    EXPECT_EQ(hex_of(bls::public_key(vector_secret())), VECTOR_PUBKEY);
}

// Compares the whole text, so a change to the order of the members, the indentation or the end of
// the text breaks it. The default KdfChoice must also stay PBKDF2 at 262144, the values in the
// vector.
TEST(Eip2335Vectors, Pbkdf2EncryptionWritesTheVectorInItsOrder) {
    const std::string text = encrypt(vector_secret(), bls::public_key(vector_secret()),
                                     "m/12381/60/0/0", VECTOR_PASSWORD, KdfChoice{},
                                     vector_encryption("64625def-3331-4eea-ab6f-782f3ed16a83"));
    EXPECT_EQ(text, PBKDF2_VECTOR);
}

// The vector is indented by four spaces and has a description, so the whole text can't be compared
// as it is for PBKDF2. The ciphertext and checksum still depend on the password, salt and cost,
// and the checksum on the ciphertext too.
TEST(Eip2335Vectors, ScryptEncryptionGivesTheVectorsCipherAndChecksum) {
    const std::string text =
        encrypt(vector_secret(), bls::public_key(vector_secret()),
                "m/12381/60/3141592653/589793238", VECTOR_PASSWORD, KdfChoice{Kdf::scrypt, 262144},
                vector_encryption("1d85ae20-35c5-4611-98e8-aa14a633906f"));
    EXPECT_EQ(crypto_member(text, "cipher"),
              "06ae90d55fe0a6e9c5c3bc5b170827b2e5cce3929ed3f116c2811e6366dfe20f");
    EXPECT_EQ(crypto_member(text, "checksum"),
              "d2217fe5f3e9a1e34581ef8a78f7c9928e436d36dacc5e846690a5581e8ea484");
    // Pins the order n, p, r and the eight spaces before each, which are four levels of two
    // spaces.
    EXPECT_NE(text.find(R"("n": 262144,
        "p": 1,
        "r": 8,)"),
              std::string::npos)
        << text;
}

// This password is the processed one without its last character. AES in counter mode turns the
// ciphertext into 32 bytes under any key, so only the checksum can tell that the key is wrong.
TEST(Eip2335Vectors, WrongPasswordIsRefusedByTheChecksum) {
    EXPECT_EQ(test::failure_of([] { decrypt(PBKDF2_VECTOR, "testpassword", "v.json"); }),
              "v.json: the password does not decrypt this keystore (checksum mismatch)");
}

// Copies by pointer and length, since the block is not a terminated string and a NUL left in it
// would cut a plain C string short. The copy is made before the block is destroyed.
std::string processed(std::string_view password) {
    const CryptoPP::SecByteBlock bytes = processed_password(password);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The styled letters become plain ASCII under NFKD. The last character has no decomposition and
// keeps its four bytes.
TEST(PasswordProcessing, Eip2335VectorBecomesTestpasswordAndKey) {
    EXPECT_EQ(processed(VECTOR_PASSWORD), "testpassword\xf0\x9f\x94\x91");
}

TEST(PasswordProcessing, NfkdThenControlCodesRemoved) {
    // Some literals are split because a hex escape takes every hex digit after it: "\x7fd" would
    // be one escape, not DEL and a "d". The NUL row gives its length, 3, because a view made from
    // the bare literal would stop after "a".
    const struct {
        std::string_view password;
        std::string_view processed;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xc3\xa9", "cafe\xcc\x81"},  // é decomposes
        {"\xef\xac\x81x", "fix"},         // the ligature ﬁ is two letters
        {"a\tb\nc\x7f"
         "d",
         "abcd"},  // C0 and DEL
        {"a\xc2\x80"
         "b\xc2\x9f"
         "c\xc2\xa0"
         "d",
         "abc d"},                            // C1 go; NBSP becomes a space
        {std::string_view("a\0b", 3), "ab"},  // NUL is a C0 code too
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(processed(c.password), c.processed) << c.password;
}

// The byte 0xff never occurs in UTF-8. Comparing the whole message shows that no part of the
// password is in it.
TEST(PasswordProcessing, TextThatIsNotUtf8IsRefusedWithoutShowingIt) {
    EXPECT_EQ(test::failure_of([] { processed_password("secret\xff"); }),
              "the keystore password is not UTF-8 text");
}

TEST(Encryption, DerivedFromTheKeyAloneInUuidVersion4Form) {
    const Encryption a = derived_encryption(vector_secret());
    const Encryption again = derived_encryption(vector_secret());
    EXPECT_EQ(a.salt, again.salt);
    EXPECT_EQ(a.iv, again.iv);
    EXPECT_EQ(a.uuid, again.uuid);
    bls::SecretKey other = vector_secret();
    // Flips one bit, turning the last byte from 0x6f into 0x6e. Even this smallest change of key
    // must give a new salt, IV and UUID.
    other[31] ^= 1;
    const Encryption b = derived_encryption(other);
    EXPECT_NE(a.salt, b.salt);
    EXPECT_NE(a.iv, b.iv);
    EXPECT_NE(a.uuid, b.uuid);
    for (const Encryption* e : {&a, &b}) {
        // Stops the test here on a wrong length, because the lines below index up to position 23.
        ASSERT_EQ(e->uuid.size(), 36u);
        EXPECT_EQ(e->uuid[8], '-');
        EXPECT_EQ(e->uuid[13], '-');
        EXPECT_EQ(e->uuid[14], '4') << e->uuid;
        // Position 19 holds the UUID's variant, whose two top bits are 1 and 0. That leaves the
        // digits from 1000 to 1011 in binary, 8 to b.
        EXPECT_NE(std::string_view("89ab").find(e->uuid[19]), std::string_view::npos) << e->uuid;
        EXPECT_EQ(e->uuid[23], '-');
        // The labels keep the three apart: the IV is not the salt's first half.
        EXPECT_NE(hex_of(e->salt).substr(0, 32), hex_of(e->iv));
    }
}

TEST(Encryption, RoundTripsAtALowCost) {
    // The first two are the lowest costs check_cost lets through for each KDF: 1 for PBKDF2 and 2
    // for scrypt.
    const KdfChoice cheap[] = {{Kdf::pbkdf2, 1}, {Kdf::scrypt, 2}, {Kdf::scrypt, 1024}};
    for (const KdfChoice& choice : cheap) {
        const std::string text =
            encrypt(vector_secret(), bls::public_key(vector_secret()), "m/12381/3600/7/0/0",
                    "pass word", choice, derived_encryption(vector_secret()));
        // Processing makes the control codes of a password irrelevant.
        const Decrypted decrypted = decrypt(text, "pass\x01 word", "k.json");
        EXPECT_EQ(hex_of(decrypted.secret), VECTOR_SECRET);
        EXPECT_EQ(decrypted.path, "m/12381/3600/7/0/0");
        // decrypt is not told the choice, so the cost must have been written to the JSON and read
        // back from it.
        EXPECT_EQ(decrypted.kdf.cost, choice.cost);
        EXPECT_EQ(decrypted.uuid, derived_encryption(vector_secret()).uuid);
    }
}

// The limit for scrypt is 2 to the 20th, 1048576. The rows fall on each side of the rule: 1 is a
// power of two but too small, 1000 lies between 512 and 1024, and 2097152 is a power of two but
// too large.
TEST(Encryption, CostsOutsideTheKdfsRangeAreRefused) {
    const struct {
        KdfChoice choice;
        std::string_view message;
    } cases[] = {
        {{Kdf::pbkdf2, 0}, "cost: must be positive, not 0"},
        {{Kdf::scrypt, 0}, "cost: must be positive, not 0"},
        {{Kdf::scrypt, 1}, "cost: must be a power of two between 2 and 1048576 for scrypt, not 1"},
        {{Kdf::scrypt, 1000},
         "cost: must be a power of two between 2 and 1048576 for scrypt, not 1000"},
        {{Kdf::scrypt, MAX_SCRYPT_N * 2},
         "cost: must be a power of two between 2 and 1048576 for scrypt, not 2097152"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test::failure_of([&] { check_cost(c.choice, "cost"); }), c.message);
    // The limit itself is allowed. failure_of returns "no failure" when the call throws nothing.
    EXPECT_EQ(test::failure_of([] {
                  check_cost({Kdf::scrypt, MAX_SCRYPT_N}, "cost");
              }),
              "no failure");
}

// Changes the first match only. A pattern that is not found fails the test, since the unchanged
// keystore would otherwise be tested in its place. It uses EXPECT because ASSERT can't be used in
// a function that returns a value.
std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
    std::string out(text);
    const std::size_t at = out.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) out.replace(at, from.size(), to);
    return out;
}

TEST(Decryption, KeystoresThatAreNotVersion4OfA32ByteSecretAreRefused) {
    // Each row makes one edit and leaves the JSON well formed, so the refusal comes from the
    // keystore's own rules. "function" occurs three times, so those patterns include the value to
    // hit the right one. The last row moves the old object under "x" to keep the braces balanced.
    const struct {
        std::string_view from;
        std::string_view to;
        std::string_view message;
    } cases[] = {
        {R"("version": 4)", R"("version": 3)", "k: version: must be 4"},
        {R"("version": 4)", R"("version": "4")", "k: version: must be an integer"},
        {R"("function": "pbkdf2")", R"("function": "argon2")",
         R"(k: crypto.kdf.function: must be "pbkdf2" or "scrypt")"},
        {R"("prf": "hmac-sha256")", R"("prf": "hmac-sha512")",
         R"(k: crypto.kdf.params.prf: must be "hmac-sha256")"},
        {R"("c": 262144)", R"("c": 0)", "k: crypto.kdf.params.c: must be positive, not 0"},
        {R"("c": 262144)", R"("c": -1)", "k: crypto.kdf.params.c: is out of range"},
        {R"("dklen": 32)", R"("dklen": 16)", "k: crypto.kdf.params.dklen: must be 32"},
        {R"("function": "sha256")", R"("function": "sha3")",
         R"(k: crypto.checksum.function: must be "sha256")"},
        {R"("function": "aes-128-ctr")", R"("function": "aes-256-ctr")",
         R"(k: crypto.cipher.function: must be "aes-128-ctr")"},
        {R"("iv": "264daa3f303d7259501c93d997d84fe6")", R"("iv": "264daa")",
         "k: crypto.cipher.params.iv: must be 32 hex digits"},
        {R"("salt": "d4e5)", R"("salt": "x4e5)",
         "k: crypto.kdf.params.salt: must be an even number of hex digits, at least 2"},
        {R"("message": "cee03fde2af33149775b7223e7845e4fb2c8ae1792e5f99fe9ecf474cc8c16ad")",
         R"("message": "cee03fde")", "k: crypto.cipher.message: must be 64 hex digits"},
        {R"("pubkey": )", R"("key": )", "k: pubkey: is missing"},
        {R"("crypto": {)", R"("crypto": 5, "x": {)", "k: crypto: must be an object"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test::failure_of([&] {
                      // The password is the right one, so only the edit can cause the failure. The
                      // "k" passed here is the name that opens each message.
                      decrypt(replaced(PBKDF2_VECTOR, c.from, c.to), VECTOR_PASSWORD, "k");
                  }),
                  c.message);
    // 262143 is one less than 2 to the 18th. The empty password is not the vector's either, yet
    // the message is about the cost, so the parameters are checked before the checksum.
    EXPECT_EQ(
        test::failure_of(
            [&] { decrypt(replaced(SCRYPT_VECTOR, R"("n": 262144)", R"("n": 262143)"), "", "k"); }),
        "k: crypto.kdf.params.n: must be a power of two between 2 and 1048576 for scrypt, not "
        "262143");
    // Compares only the seven characters of the file name and colon, leaving the JSON reader free
    // to word the rest.
    EXPECT_EQ(test::failure_of([&] { decrypt("{", "", "k.json"); }).substr(0, 7), "k.json:");
}

}  // namespace
}  // namespace vardel::keystore
