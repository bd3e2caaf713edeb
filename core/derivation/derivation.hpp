// Ethereum account derivation: BIP-39 mnemonic, BIP-32 path, EIP-55 address.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "core/derivation/bip39.hpp"

namespace vardel::derivation {

/// How many child keys a run may derive for its premine paths: DERIVED_KEYS_PER_PATH for each
/// path, and FREE_DERIVED_KEYS more. A child key costs an HMAC-SHA512 and, for a normal index,
/// an elliptic-curve multiplication, about as much as the address of an account; a path shares
/// the keys of the prefix it has in common with the path before it. So a devnet's thousands of
/// m/44'/60'/0'/0/i paths derive one key each, and even paths of depth 5 that share nothing
/// stay far below the limit, while a file of deep paths that share nothing (255 levels each)
/// cannot make a run take hours.
inline constexpr std::size_t DERIVED_KEYS_PER_PATH = 8;
inline constexpr std::size_t FREE_DERIVED_KEYS = 4096;
constexpr std::size_t max_derived_keys(std::size_t paths) noexcept {
    return FREE_DERIVED_KEYS + DERIVED_KEYS_PER_PATH * paths;
}

/// A BIP-32 key tree grown from one BIP-39 mnemonic. The seed is computed once, in the
/// constructor; parent keys are cached by path prefix so that sibling paths share their common
/// derivation. Secrets are wiped when no longer needed and never appear in a message.
///
/// Only the English word list is accepted, each word exactly as listed (lowercase); words may
/// be separated by any ASCII white space. The passphrase must be ASCII, where BIP-39's Unicode
/// normalisation changes nothing.
class KeyTree {
public:
    /// Throws vardel::Failure saying the mnemonic is invalid and why (word count, the position
    /// of an unknown word, or the checksum), never echoing the phrase. `where` begins the
    /// message.
    /// At most `max_derived_keys` child keys are derived over the tree's life (see address()).
    KeyTree(std::string_view mnemonic, std::string_view passphrase,
            std::string_view where = "mnemonic",
            std::size_t max_derived_keys = std::numeric_limits<std::size_t>::max());
    ~KeyTree();
    KeyTree(const KeyTree&) = delete;
    KeyTree& operator=(const KeyTree&) = delete;

    /// The address at `path` (for example m/44'/60'/0'/0/0) as "0x" and 40 hex digits in
    /// EIP-55 mixed case. Paths are "m" and "/"-separated decimal indexes below 2^31, each
    /// hardened by a following ' (or h). Throws vardel::Failure naming the path when it is
    /// malformed (by "(a secret)" when `secret_path`), and when deriving it would pass the
    /// tree's limit of derived child keys; a non-empty `where` begins the message.
    std::string address(std::string_view path, std::string_view where = {},
                        bool secret_path = false);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// The BIP-39 seed of a mnemonic, for key trees of other curves (EIP-2333). Throws
/// vardel::Failure as KeyTree's constructor does, beginning with `where`, never echoing the phrase.
Seed checked_seed(std::string_view mnemonic, std::string_view passphrase,
                  std::string_view where = "mnemonic");

/// One-off derivation: KeyTree(mnemonic, passphrase).address(path).
std::string derive_address(std::string_view mnemonic, std::string_view passphrase,
                           std::string_view path);

}  // namespace vardel::derivation
