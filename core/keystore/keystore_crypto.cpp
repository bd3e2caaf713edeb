/*
 * Writes and reads EIP-2335 version 4 keystores, JSON documents that hold a BLS secret key
 * encrypted under a password. Both directions turn the password and a salt into a 32-byte key with
 * PBKDF2 or scrypt, and share the cipher and checksum helpers. When writing, the salt, IV and UUID
 * come from the caller, and derived_encryption computes them from the secret itself, so a secret
 * gets the same three on each run. When reading, the format is checked first, then the KDF runs,
 * then the checksum is compared, and only then is the secret decrypted. Problems are thrown as
 * Failure.
 */
#include <cryptopp/aes.h>
#include <cryptopp/hkdf.h>
#include <cryptopp/misc.h>
#include <cryptopp/modes.h>
#include <cryptopp/pwdbased.h>
#include <cryptopp/scrypt.h>
#include <cryptopp/sha.h>

#include <algorithm>
#include <bit>

#include "core/failure.hpp"
#include "core/json/read.hpp"
#include "core/json/write.hpp"
#include "core/keystore/keystore.hpp"
#include "core/text/hex.hpp"

namespace vardel::keystore {
namespace {

// EIP-2335's decryption key: its first half is the AES-128 key, its second goes into the
// checksum.
constexpr std::size_t DECRYPTION_KEY_SIZE = 32;
using DecryptionKey = CryptoPP::FixedSizeSecBlock<std::uint8_t, DECRYPTION_KEY_SIZE>;
// The secret a validator's keystore holds: a BLS12-381 secret key.
constexpr std::size_t SECRET_SIZE = 32;
static_assert(sizeof(bls::SecretKey) >= SECRET_SIZE);
constexpr std::size_t AES_KEY_SIZE = 16;
// aes_128_ctr hands over AES_KEY_SIZE key bytes, and Crypto++ picks the AES variant from that
// length, so 16 is what makes it AES-128.
static_assert(AES_KEY_SIZE == CryptoPP::AES::DEFAULT_KEYLENGTH);
using Checksum = std::array<std::uint8_t, CryptoPP::SHA256::DIGESTSIZE>;

// The cost is the iteration count for PBKDF2 and N for scrypt, whose r and p are fixed. It must
// have passed check_cost, which encrypt calls directly and decrypt reaches through read_kdf. The
// processed password and the key live in Crypto++ blocks that are wiped when they are destroyed.
DecryptionKey decryption_key(std::string_view password, const KdfChoice& choice,
                             std::span<const std::uint8_t> salt) {
    const CryptoPP::SecByteBlock processed = processed_password(password);
    DecryptionKey key;
    // The 0 after the key size is Crypto++'s purpose byte, which PBKDF2 does not use.
    if (choice.kdf == Kdf::pbkdf2)
        CryptoPP::PKCS5_PBKDF2_HMAC<CryptoPP::SHA256>().DeriveKey(
            key.data(), key.size(), 0, processed.data(), processed.size(), salt.data(), salt.size(),
            choice.cost);
    else
        CryptoPP::Scrypt().DeriveKey(key.data(), key.size(), processed.data(), processed.size(),
                                     salt.data(), salt.size(), choice.cost, SCRYPT_R, SCRYPT_P);
    return key;
}

// SHA-256 over the second half of the key followed by the encrypted message: 16 + 32 = 48 bytes
// for a validator's secret. Because it covers the encrypted form, decrypt can tell a wrong
// password before it decrypts anything.
Checksum checksum(const DecryptionKey& key, std::span<const std::uint8_t> cipher_message) {
    CryptoPP::SHA256 hash;
    hash.Update(key.data() + AES_KEY_SIZE, key.size() - AES_KEY_SIZE);
    hash.Update(cipher_message.data(), cipher_message.size());
    Checksum digest{};
    hash.Final(digest.data());
    return digest;
}

// AES-128-CTR is its own inverse: the same call encrypts and decrypts.
void aes_128_ctr(const DecryptionKey& key, std::span<const std::uint8_t, 16> iv,
                 std::span<const std::uint8_t> in, std::uint8_t* out) {
    CryptoPP::CTR_Mode<CryptoPP::AES>::Encryption cipher;
    // The IV is the first counter block. CTR mode needs no padding, so the output is as long as
    // the input.
    cipher.SetKeyWithIV(key.data(), AES_KEY_SIZE, iv.data(), iv.size());
    cipher.ProcessData(out, in.data(), in.size());
}

std::string hex_digits(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(2 * bytes.size());
    for (const std::uint8_t byte : bytes)
        append_hex_byte(text, byte);
    return text;
}

// The names set here must stay those that read_kdf and decrypt look up, or decrypt would refuse
// what encrypt wrote.
json::Value kdf_object(const KdfChoice& choice, std::span<const std::uint8_t> salt) {
    json::Object params;
    params.set("dklen", static_cast<int>(DECRYPTION_KEY_SIZE));
    if (choice.kdf == Kdf::pbkdf2) {
        // A cost may go up to 4294967295, more than an int holds, so it is written as a big
        // integer, unlike the small fixed parameters.
        params.set("c", mpz_class(static_cast<unsigned long>(choice.cost)));
        params.set("prf", "hmac-sha256");
    } else {
        params.set("n", mpz_class(static_cast<unsigned long>(choice.cost)));
        params.set("p", static_cast<int>(SCRYPT_P));
        params.set("r", static_cast<int>(SCRYPT_R));
    }
    params.set("salt", hex_digits(salt));
    json::Object kdf;
    kdf.set("function", choice.kdf == Kdf::pbkdf2 ? "pbkdf2" : "scrypt");
    kdf.set("params", std::move(params));
    kdf.set("message", "");
    return kdf;
}

// The reading side: members looked up with their path in the keystore for the messages.
class KeystoreReader {
public:
    // 0 is free to mean "any size" because hex_bytes refuses an empty result in either case.
    static constexpr std::size_t ANY_SIZE = 0;

    explicit KeystoreReader(std::string_view origin) : origin_(origin) {}

    // Callers rely on this not returning: member dereferences its pointer right after the null
    // check, and read_kdf has no choice to go on with after an unknown function.
    [[noreturn]] void fail(std::string_view member, std::string_view problem) const {
        throw Failure(std::string(origin_) + ": " + std::string(member) + ": " +
                      std::string(problem));
    }

    // The result refers into the parsed document, so it is valid only as long as that document
    // lives. The kind is tested before as_object is called.
    const json::Value& member(const json::Value& object, std::string_view parent,
                              std::string_view name) const {
        const std::string path =
            parent.empty() ? std::string(name) : std::string(parent) + "." + std::string(name);
        if (!object.is_object()) fail(parent, "must be an object");
        const json::Value* value = object.as_object().find(json::Key(name));
        if (value == nullptr) fail(path, "is missing");
        return *value;
    }

    std::string_view text(const json::Value& object, std::string_view parent,
                          std::string_view name) const {
        const json::Value& value = member(object, parent, name);
        if (value.kind() != json::Kind::string) fail(join(parent, name), "must be a string");
        return value.as_string();
    }

    void expect_text(const json::Value& object, std::string_view parent, std::string_view name,
                     std::string_view expected) const {
        if (text(object, parent, name) != expected)
            fail(join(parent, name), "must be \"" + std::string(expected) + "\"");
    }

    // The range is tested on the big integer, before get_ui, which would silently drop higher
    // bits. The bound of UINT32_MAX also makes the casts to 32 bits in read_kdf lossless.
    std::uint64_t number(const json::Value& object, std::string_view parent,
                         std::string_view name) const {
        const json::Value& value = member(object, parent, name);
        if (value.kind() != json::Kind::integer) fail(join(parent, name), "must be an integer");
        const mpz_class integer = value.as_integer();
        if (integer < 0 || integer > UINT32_MAX) fail(join(parent, name), "is out of range");
        return integer.get_ui();
    }

    /// The bytes of a hex member of `size` bytes; of any size but 0 when `size` is ANY_SIZE.
    std::vector<std::uint8_t> hex_bytes(const json::Value& object, std::string_view parent,
                                        std::string_view name, std::size_t size) const {
        const std::string_view digits = text(object, parent, name);
        // Remembered before size is overwritten, since the message depends on which case was asked
        // for.
        const bool any_size = size == ANY_SIZE;
        // The division rounds down: a single digit gives 0 and is refused below, while 5 digits
        // give 2 bytes, and the refusal is then up to hex_digits_to_bytes.
        if (any_size) size = digits.size() / 2;
        std::vector<std::uint8_t> bytes(size);
        if (size == 0 || !hex_digits_to_bytes(digits, bytes))
            fail(join(parent, name),
                 any_size ? std::string("must be an even number of hex digits, at least 2")
                          : "must be " + std::to_string(2 * size) + " hex digits");
        return bytes;
    }

    std::string_view origin() const noexcept { return origin_; }

private:
    // Builds the same path as member does: a top-level member such as version has an empty parent
    // and gets no leading dot.
    static std::string join(std::string_view parent, std::string_view name) {
        return parent.empty() ? std::string(name) : std::string(parent) + "." + std::string(name);
    }

    // A view, not a copy: the text given to the constructor must outlive the reader.
    std::string_view origin_;
};

// Returns a choice that has passed check_cost, so decrypt can hand it straight to decryption_key.
KdfChoice read_kdf(const KeystoreReader& in, const json::Value& kdf) {
    const std::string_view function = in.text(kdf, "crypto.kdf", "function");
    const json::Value& params = in.member(kdf, "crypto.kdf", "params");
    constexpr std::string_view PARAMS = "crypto.kdf.params";
    if (in.number(params, PARAMS, "dklen") != DECRYPTION_KEY_SIZE)
        in.fail("crypto.kdf.params.dklen", "must be 32");
    KdfChoice choice;
    if (function == "pbkdf2") {
        in.expect_text(params, PARAMS, "prf", "hmac-sha256");
        choice = {Kdf::pbkdf2, static_cast<std::uint32_t>(in.number(params, PARAMS, "c"))};
    } else if (function == "scrypt") {
        // decryption_key uses the constants for r and p, not the document's numbers. Other values
        // have to be refused here, or they would give a different key and show up as a wrong
        // password.
        if (in.number(params, PARAMS, "r") != SCRYPT_R) in.fail("crypto.kdf.params.r", "must be 8");
        if (in.number(params, PARAMS, "p") != SCRYPT_P) in.fail("crypto.kdf.params.p", "must be 1");
        choice = {Kdf::scrypt, static_cast<std::uint32_t>(in.number(params, PARAMS, "n"))};
    } else {
        in.fail("crypto.kdf.function", R"(must be "pbkdf2" or "scrypt")");
    }
    // Checked before the KDF runs: scrypt's memory grows with N, so a document cannot ask for more
    // than MAX_SCRYPT_N allows.
    check_cost(choice,
               std::string(in.origin()) +
                   (choice.kdf == Kdf::pbkdf2 ? ": crypto.kdf.params.c" : ": crypto.kdf.params.n"));
    return choice;
}

}  // namespace

// PBKDF2 takes any positive cost, while scrypt needs a power of two. 6 is binary 110, two bits,
// and is refused; 1 has a single bit, so it needs the separate test against 2. The caller's
// `where` starts the message.
void check_cost(const KdfChoice& choice, std::string_view where) {
    if (choice.cost == 0) throw Failure(std::string(where) + ": must be positive, not 0");
    if (choice.kdf == Kdf::scrypt &&
        (choice.cost < 2 || choice.cost > MAX_SCRYPT_N || !std::has_single_bit(choice.cost)))
        throw Failure(std::string(where) + ": must be a power of two between 2 and " +
                      std::to_string(MAX_SCRYPT_N) + " for scrypt, not " +
                      std::to_string(choice.cost));
}

Encryption derived_encryption(const bls::SecretKey& secret) {
    // HKDF with no salt and the label as its info input. The labels must differ from each other,
    // since the same label would give related bytes for two of the values.
    const auto derive = [&](std::string_view label, std::span<std::uint8_t> out) {
        CryptoPP::HKDF<CryptoPP::SHA256>().DeriveKey(
            out.data(), out.size(), secret.data(), secret.size(), nullptr, 0,
            reinterpret_cast<const std::uint8_t*>(label.data()), label.size());
    };
    Encryption encryption;
    derive(SALT_LABEL, encryption.salt);
    derive(IV_LABEL, encryption.iv);
    std::array<std::uint8_t, 16> uuid{};
    derive(UUID_LABEL, uuid);
    // RFC 4122: the version (4, random) in the high nibble of byte 6, the variant (10) in the
    // two high bits of byte 8.
    uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0fu) | 0x40u);
    // For example 0xff becomes 0x3f, then 0xbf. This byte starts the fourth group of the text,
    // whose first digit is therefore 8, 9, a or b.
    uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3fu) | 0x80u);
    const std::string digits = hex_digits(uuid);
    // The 32 digits are cut into groups of 8, 4, 4, 4 and 12; the last substr takes all that
    // remain from digit 20.
    encryption.uuid = digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) +
                      "-" + digits.substr(16, 4) + "-" + digits.substr(20);
    return encryption;
}

// The public key and the path are written as given, in the clear, so the caller must pass those
// that belong to the secret. validator_keystores derives all of them from one index.
std::string encrypt(const bls::SecretKey& secret, const bls::PublicKey& public_key,
                    std::string_view path, std::string_view password, const KdfChoice& choice,
                    const Encryption& encryption) {
    // Comes first so that a bad cost fails before any KDF work is spent on it.
    check_cost(choice, "the keystore's KDF cost");
    const DecryptionKey key = decryption_key(password, choice, encryption.salt);
    std::array<std::uint8_t, SECRET_SIZE> cipher_message{};
    aes_128_ctr(key, encryption.iv, std::span(secret.data(), secret.size()), cipher_message.data());

    json::Object checksum_object;
    checksum_object.set("function", "sha256");
    checksum_object.set("params", json::Object());
    // Needs the finished cipher message, so it has to come after the encryption.
    checksum_object.set("message", hex_digits(checksum(key, cipher_message)));
    json::Object cipher_params;
    cipher_params.set("iv", hex_digits(encryption.iv));
    json::Object cipher_object;
    cipher_object.set("function", "aes-128-ctr");
    cipher_object.set("params", std::move(cipher_params));
    cipher_object.set("message", hex_digits(cipher_message));
    json::Object crypto;
    crypto.set("kdf", kdf_object(choice, encryption.salt));
    crypto.set("checksum", std::move(checksum_object));
    crypto.set("cipher", std::move(cipher_object));
    json::Object keystore;
    keystore.set("crypto", std::move(crypto));
    keystore.set("pubkey", hex_digits(public_key));
    keystore.set("path", path);
    keystore.set("uuid", encryption.uuid);
    keystore.set("version", 4);
    return json::format_document(json::Value(std::move(keystore)));
}

Decrypted decrypt(std::string_view text, std::string_view password, std::string_view origin) {
    // Must stay alive to the end of the function: the references taken below point into it.
    const json::Value keystore = json::parse_document(text, origin);
    const KeystoreReader in(origin);
    if (in.number(keystore, "", "version") != 4) in.fail("version", "must be 4");
    const json::Value& crypto = in.member(keystore, "", "crypto");
    const json::Value& kdf = in.member(crypto, "crypto", "kdf");
    const json::Value& checksum_object = in.member(crypto, "crypto", "checksum");
    const json::Value& cipher = in.member(crypto, "crypto", "cipher");
    in.expect_text(checksum_object, "crypto.checksum", "function", "sha256");
    in.expect_text(cipher, "crypto.cipher", "function", "aes-128-ctr");

    Decrypted decrypted;
    decrypted.kdf = read_kdf(in, kdf);
    // The salt may have any length but 0, unlike the IV, the checksum and the message, whose
    // lengths are fixed.
    const std::vector<std::uint8_t> salt =
        in.hex_bytes(in.member(kdf, "crypto.kdf", "params"), "crypto.kdf.params", "salt",
                     KeystoreReader::ANY_SIZE);
    const std::vector<std::uint8_t> expected =
        in.hex_bytes(checksum_object, "crypto.checksum", "message", sizeof(Checksum));
    const std::vector<std::uint8_t> iv = in.hex_bytes(in.member(cipher, "crypto.cipher", "params"),
                                                      "crypto.cipher.params", "iv", 16);
    const std::vector<std::uint8_t> cipher_message =
        in.hex_bytes(cipher, "crypto.cipher", "message", SECRET_SIZE);
    // Copied into strings because the document goes away on return. These three are only checked
    // to be strings.
    decrypted.pubkey = std::string(in.text(keystore, "", "pubkey"));
    decrypted.path = std::string(in.text(keystore, "", "path"));
    decrypted.uuid = std::string(in.text(keystore, "", "uuid"));

    // The one costly step, placed after all format checks so that a malformed document is refused
    // at once.
    const DecryptionKey key = decryption_key(password, decrypted.kdf, salt);
    const Checksum actual = checksum(key, cipher_message);
    // The comparison takes the same time wherever the bytes differ. Both sides are 32 bytes, as
    // hex_bytes has enforced for the expected one. A damaged salt or message ends here too, with
    // the same text as a wrong password.
    if (!CryptoPP::VerifyBufsEqual(actual.data(), expected.data(), actual.size()))
        throw Failure(std::string(origin) +
                      ": the password does not decrypt this keystore (checksum mismatch)");
    // Reached only when the checksum matches, so a wrong password ends in a Failure instead of a
    // meaningless secret. The fixed-size span relies on hex_bytes having returned exactly 16
    // bytes.
    aes_128_ctr(key, std::span<const std::uint8_t, 16>(iv.data(), 16), cipher_message,
                decrypted.secret.data());
    return decrypted;
}

}  // namespace vardel::keystore
