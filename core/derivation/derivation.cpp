/*
 * Turns a mnemonic and derivation paths into checksummed addresses. A KeyTree derives the master
 * key once and keeps the parent keys of the last path. For a new path, address() keeps the parents
 * both paths share, charges the missing keys to a budget, then derives them and the leaf. What a
 * call costs therefore depends on the path before it, and grouping paths by prefix saves keys.
 * Unusable input is reported by throwing Failure.
 */
#include "core/derivation/derivation.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/derivation/address.hpp"
#include "core/derivation/bip32.hpp"
#include "core/derivation/bip39.hpp"
#include "core/derivation/path.hpp"
#include "core/failure.hpp"
#include "core/text/quoted.hpp"

namespace vardel::derivation {
namespace {

/// A key on the path last derived, with its compressed public key once a normal child
/// needed it.
struct Node {
    Node(std::uint32_t written_index, const ExtendedKey& derived)
        : index(written_index), key(derived) {}
    // Copied, never moved, like its key (see ExtendedKey).
    Node(const Node&) = default;
    Node& operator=(const Node&) = default;
    ~Node() = default;

    // derive_child may settle on a later index than the one asked for. Paths are matched by what
    // they wrote, so the written index is the one kept.
    std::uint32_t index = 0;  ///< the index as the path wrote it
    ExtendedKey key;
    std::optional<CompressedPublicKey> public_key;
};

// Only a word count or a position goes into the text, never a word of the phrase, so the message
// does not reveal the mnemonic.
std::string mnemonic_problem(const MnemonicCheck& check) {
    switch (check.fault) {
        case MnemonicFault::word_count:
            return "it has " + std::to_string(check.words) +
                   " words; BIP-39 allows 12, 15, 18, 21 or 24";
        case MnemonicFault::unknown_word:
            return "word " + std::to_string(check.position) +
                   " is not in the BIP-39 English word list" +
                   (check.wrong_case ? " (words are written in lowercase)" : "");
        case MnemonicFault::checksum:
            return "its checksum does not match (a word is wrong or out of place)";
        case MnemonicFault::none:
            break;
    }
    return {};
}

bool is_ascii(std::string_view text) noexcept {
    // Where char is signed, a byte such as 0xC3 is negative and would pass the comparison without
    // the cast.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

struct KeyTree::Impl {
    Secp256k1 curve;
    /// Child keys that the tree may still derive.
    std::size_t keys_left = 0;
    /// chain[0] is the master key, chain[d] the key at depth d of the last path derived.
    std::vector<Node> chain;

    // Null for a hardened child, which spares a curve multiplication. Otherwise the key is
    // computed on first need and stored in the node, so siblings reuse it; the pointer refers into
    // `parent` and is valid only while that node stays in place.
    const CompressedPublicKey* public_key_for(Node& parent, std::uint32_t child_index) const {
        if (child_index >= HARDENED) return nullptr;
        if (!parent.public_key)
            parent.public_key = curve.compressed_public_key(parent.key.secret.data());
        return parent.public_key ? &*parent.public_key : nullptr;
    }

    std::optional<ExtendedKey> child_of(Node& parent, std::uint32_t index) const {
        // derive_child stays within the normal or the hardened range, so the public key chosen for
        // `index` also suits any later index it moves on to.
        return derive_child(curve, parent.key, public_key_for(parent, index), index);
    }
};

Seed checked_seed(std::string_view mnemonic, std::string_view passphrase, std::string_view where) {
    const std::string prefix = std::string(where) + ": ";
    // Checked here for the exact fault, since mnemonic_seed repeats the check but reports failure
    // only as an empty result.
    const MnemonicCheck check = check_mnemonic(mnemonic);
    if (check.fault != MnemonicFault::none)
        throw Failure(prefix + "not a valid BIP-39 mnemonic: " + mnemonic_problem(check));
    // BIP-39 normalises the passphrase before use. Raw non-ASCII bytes could silently give a
    // different seed, and so different addresses, from other wallets.
    if (!is_ascii(passphrase))
        throw Failure(prefix + "the passphrase must be ASCII (Unicode normalisation is not done)");
    auto seed = mnemonic_seed(mnemonic, passphrase);
    if (!seed) throw Failure(prefix + "not a valid BIP-39 mnemonic");
    return *seed;
}

KeyTree::KeyTree(std::string_view mnemonic, std::string_view passphrase, std::string_view where,
                 std::size_t max_derived_keys)
    : impl_(std::make_unique<Impl>()) {
    impl_->keys_left = max_derived_keys;
    // The seed lives only as a temporary and is wiped at the end of this statement. The master key
    // is not charged to the budget.
    const auto master = master_key(checked_seed(mnemonic, passphrase, where));
    if (!master)
        throw Failure(std::string(where) + ": this mnemonic gives no valid BIP-32 master key");
    // Room for the master key and MAX_PATH_DEPTH keys below it, so growing to that size does not
    // copy the nodes into new storage.
    impl_->chain.reserve(MAX_PATH_DEPTH + 1);
    impl_->chain.emplace_back(0, *master);
}

// Defined here because destroying the unique_ptr needs the complete Impl.
KeyTree::~KeyTree() = default;

std::string KeyTree::address(std::string_view path, std::string_view where, bool secret_path) {
    const std::string prefix = where.empty() ? std::string() : std::string(where) + ": ";
    const std::string shown = secret_path ? "(a secret)" : quoted(path);
    std::string problem;
    const auto indexes = parse_path(path, problem);
    if (!indexes) throw Failure(prefix + "derivation path " + shown + " is malformed: " + problem);

    // Keep the cached parents this path shares with the last one; derive the rest.
    auto& chain = impl_->chain;
    // Every index but the last leads to a parent; the leaf is never cached.
    const std::size_t parents = indexes->empty() ? 0 : indexes->size() - 1;
    std::size_t depth = 1;
    // After m/44'/60'/0'/0/0 the chain holds five nodes. For m/44'/60'/0'/0/1 all four parents
    // match, depth stops at 5 and `needed` is 4 + 1 - 5 + 1 = 1. On a fresh tree depth stays 1 and
    // `needed` is 5.
    while (depth <= parents && depth < chain.size() && chain[depth].index == (*indexes)[depth - 1])
        ++depth;
    // depth starts at 1, so the master key always stays. Afterwards chain.back() is the key at
    // depth - 1, which the loop below relies on.
    chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(depth), chain.end());

    // The keys below the shared prefix, and the leaf itself.
    const std::size_t needed = parents + 1 - depth + (indexes->empty() ? 0 : 1);
    if (needed > impl_->keys_left) {
        throw Failure(prefix + "derivation path " + shown +
                      " takes the run past its limit of derived keys (" +
                      std::to_string(DERIVED_KEYS_PER_PATH) + " for each premine path and " +
                      std::to_string(FREE_DERIVED_KEYS) +
                      " more; a path reuses the keys of the prefix that it shares with the path "
                      "before it)");
    }
    // Charged before deriving, so a path that then gives no valid key has still used its share.
    // The check above keeps the subtraction from wrapping.
    impl_->keys_left -= needed;

    const auto unusable = [&] {
        return Failure(prefix + "derivation path " + shown + " gives no valid key");
    };
    for (; depth <= parents; ++depth) {
        const std::uint32_t index = (*indexes)[depth - 1];
        auto key = impl_->child_of(chain.back(), index);
        if (!key) throw unusable();
        // Appended only once derived, so a failure part way leaves a chain of valid keys for the
        // next path to build on.
        chain.emplace_back(index, *key);
    }

    std::optional<ExtendedKey> leaf;
    if (!indexes->empty()) {
        leaf = impl_->child_of(chain.back(), indexes->back());
        if (!leaf) throw unusable();
    }
    // A path without indexes names the master key itself.
    const ExtendedKey& key = leaf ? *leaf : chain.front().key;
    const auto public_key = impl_->curve.uncompressed_public_key(key.secret.data());
    if (!public_key) throw unusable();
    return checksum_text(address_of(*public_key));
}

std::string derive_address(std::string_view mnemonic, std::string_view passphrase,
                           std::string_view path) {
    // Builds a new tree, and so repeats the slow seed stretching, on each call; for several paths
    // of one mnemonic a shared KeyTree is cheaper.
    return KeyTree(mnemonic, passphrase).address(path);
}

}  // namespace vardel::derivation
