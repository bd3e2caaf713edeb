// Validator keystores: EIP-2335 version 4 JSON that encrypts each validator's signing key under
// the configuration's password, written reproducibly (the salt, IV and UUID come from the key),
// read back for checks, and laid out as each validator client loads them.
#pragma once

#include <cryptopp/secblock.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/bls/bls.hpp"
#include "core/config/config.hpp"

namespace vardel::keystore {

/// The password-based key derivation of a keystore (EIP-2335 `crypto.kdf.function`).
enum class Kdf : std::uint8_t { pbkdf2, scrypt };

/// The KDF and its cost: PBKDF2's iteration count `c`, or scrypt's `n` (a power of two; r = 8,
/// p = 1). EIP-2335's examples use 2^18 for both.
struct KdfChoice {
    Kdf kdf = Kdf::pbkdf2;
    std::uint32_t cost = DEFAULT_COST;

    static constexpr std::uint32_t DEFAULT_COST = 262144;
};
/// Scrypt's block size and parallelism, fixed as in EIP-2335's example.
inline constexpr std::uint32_t SCRYPT_R = 8;
inline constexpr std::uint32_t SCRYPT_P = 1;
/// Scrypt's largest `n` here: 1 GiB of memory for each keystore that is encrypted or read.
inline constexpr std::uint32_t MAX_SCRYPT_N = std::uint32_t{1} << 20;
/// The memory that one scrypt derivation of cost `n` holds: 128 · r · n bytes.
constexpr std::uint64_t scrypt_memory(std::uint32_t n) noexcept {
    return std::uint64_t{128} * SCRYPT_R * n;
}
static_assert(scrypt_memory(KdfChoice::DEFAULT_COST) == std::uint64_t{256} << 20);

/// Throws Failure starting with `where` when `choice` is not a cost this library encrypts or
/// reads with: 0, or for scrypt not a power of two between 2 and MAX_SCRYPT_N.
void check_cost(const KdfChoice& choice, std::string_view where);

/// A password as EIP-2335 processes it before the KDF: NFKD, then the C0 (U+0000–U+001F), DEL
/// and C1 (U+0080–U+009F) control codes removed; wiped when destroyed. Throws Failure when the
/// password is not UTF-8 (saying so, and nothing of the password).
CryptoPP::SecByteBlock processed_password(std::string_view password);

/// What a keystore's encryption takes besides the key and the password.
struct Encryption {
    std::array<std::uint8_t, 32> salt{};
    std::array<std::uint8_t, 16> iv{};
    std::string uuid;  ///< RFC 4122 version 4 form: 8-4-4-4-12 lowercase hex digits
};

/// The salt, IV and UUID of the keystore of `secret`: HKDF-SHA256 of the key, each under a
/// label of its own (SALT_LABEL, IV_LABEL, UUID_LABEL), so that the same key always gives the
/// same keystore bytes and none of the three reveals the key or another of them.
Encryption derived_encryption(const bls::SecretKey& secret);
inline constexpr std::string_view SALT_LABEL = "vardel keystore salt";
inline constexpr std::string_view IV_LABEL = "vardel keystore iv";
inline constexpr std::string_view UUID_LABEL = "vardel keystore uuid";

/// The EIP-2335 version 4 JSON text (two-space indentation, members in the order of EIP-2335's
/// examples, no final line feed) that encrypts `secret` under `password` with `choice`, for the
/// key at derivation `path` whose public key is `public_key`. Throws Failure when the cost is
/// not allowed (check_cost) or the password is not UTF-8.
std::string encrypt(const bls::SecretKey& secret, const bls::PublicKey& public_key,
                    std::string_view path, std::string_view password, const KdfChoice& choice,
                    const Encryption& encryption);

/// What a keystore holds, read back. As with bls::ValidatorKeys, the secure block's members cannot
/// throw, which clang-tidy cannot see through Crypto++'s allocator interface.
struct Decrypted {  // NOLINT(bugprone-exception-escape)
    bls::SecretKey secret;
    std::string pubkey;  ///< the `pubkey` member as written
    std::string path;
    std::string uuid;
    KdfChoice kdf;
};

/// Reads and decrypts an EIP-2335 version 4 keystore of a 32-byte secret. Throws Failure
/// starting with `origin` when the text is not such a keystore (naming the member), when its KDF
/// cost is not one check_cost allows, or when the checksum shows that `password` is not the one
/// it was encrypted with.
Decrypted decrypt(std::string_view text, std::string_view password, std::string_view origin);

/// A named run of validators, FIRST to LAST inclusive, for one node.
struct ValidatorRange {
    std::string name;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};

/// The keystore part of the configuration.
struct KeystoreSettings {
    std::string password;  ///< `keystore_password` as written (the clients process it)
    KdfChoice kdf;
    std::uint32_t validator_count = 0;
    /// `keystore_ranges` in the configuration's order; empty for one set of all validators.
    std::vector<ValidatorRange> ranges;

    /// The validators that get a keystore: those of the ranges in order, else 0 to count − 1.
    std::vector<std::uint32_t> validators() const;
};

/// Reads `keystore_password`, `keystore_kdf` (pbkdf2 or scrypt, pbkdf2 when not set),
/// `keystore_kdf_cost` (262144 when not set) and `keystore_ranges` (a map from a folder name to
/// "FIRST-LAST" within 0 to validator_count − 1, not overlapping). Returns nothing when
/// `keystore_password` is not set: no keys are asked for. Throws Failure with one line naming
/// the key and its line:column on a bad value; no message shows the password, not even its
/// length.
std::optional<KeystoreSettings> read_settings(const config::Document& config,
                                              std::uint32_t validator_count);

/// The EIP-2334 signing path of validator `index`: m/12381/3600/index/0/0.
std::string signing_path(std::uint32_t index);

/// One validator's keystore.
struct ValidatorKeystore {
    std::uint32_t index = 0;
    bls::PublicKey public_key{};
    std::string json;
};

/// The keystores of settings.validators(), in that order, each of the signing key of its
/// validator. The keystores are spread over `threads` threads (0: one per CPU that the
/// process may run on), taken one at a time from a shared counter; the bytes do not depend on
/// the number of threads.
std::vector<ValidatorKeystore> validator_keystores(const bls::ValidatorKeyTree& tree,
                                                   const KeystoreSettings& settings,
                                                   unsigned threads = 0);

/// "0x" and the 96 lowercase hex digits of a public key: the clients' file names.
std::string pubkey_name(const bls::PublicKey& public_key);

/// A file or folder to write below the keys folder. Every path is relative, with '/' between
/// names; folders come before what they hold.
struct KeyFile {
    std::string path;
    std::string bytes;
    mode_t mode = 0;
};
struct KeyLayout {
    std::vector<std::string> folders;  ///< each made with FOLDER_MODE, parents first
    std::vector<KeyFile> files;
};
/// Keystores and passwords are readable by their owner alone: Nimbus refuses to load keys from
/// files and folders that others may read, and the other clients accept it.
inline constexpr mode_t FILE_MODE = 0600;
inline constexpr mode_t FOLDER_MODE = 0700;

/// The validator clients, in the order their folders are laid out.
enum class Client : std::uint8_t { lighthouse, nimbus, teku, lodestar, prysm };
inline constexpr std::array<Client, 5> CLIENTS = {Client::lighthouse, Client::nimbus, Client::teku,
                                                  Client::lodestar, Client::prysm};
std::string_view client_name(Client client);

/// The folders and files of every client's layout of `keystores` (validator_keystores of
/// `settings`), each keystore's bytes the same in every layout; with ranges, one set of layouts
/// below each range's name. Pure: nothing is written.
KeyLayout key_layout(std::span<const ValidatorKeystore> keystores,
                     const KeystoreSettings& settings);

}  // namespace vardel::keystore
