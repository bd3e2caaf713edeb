// BIP-39 mnemonics over the English word list: validation, entropy and seed.
#pragma once

#include <cryptopp/secblock.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vardel::derivation {

/// The 64-byte BIP-39 seed; wiped when destroyed.
using Seed = CryptoPP::FixedSizeSecBlock<std::uint8_t, 64>;

/// The 2048 words of the English list in list order (sorted, so searchable by bisection).
const std::array<std::string_view, 2048>& english_words() noexcept;

enum class MnemonicFault : std::uint8_t { none, word_count, unknown_word, checksum };

/// Why a phrase is not a valid mnemonic. Nothing of the phrase itself is kept.
struct MnemonicCheck {
    MnemonicFault fault = MnemonicFault::none;
    std::size_t words = 0;     ///< the phrase's word count
    std::size_t position = 0;  ///< 1-based position of the first unknown word
    bool wrong_case = false;   ///< that word is a list word written with capitals
};

/// Checks a phrase: words separated by ASCII white space, each exactly a word of the English
/// list (lowercase), 12, 15, 18, 21 or 24 of them, and the checksum in the last word. When the
/// phrase is valid and `entropy` is given, `entropy` receives the encoded entropy bytes.
MnemonicCheck check_mnemonic(std::string_view phrase, CryptoPP::SecByteBlock* entropy = nullptr);

/// The seed of a valid phrase: PBKDF2-HMAC-SHA512 with 2048 rounds over the words joined by
/// single spaces, salted with "mnemonic" and the passphrase bytes as given (ASCII passphrases
/// need no Unicode normalisation). Empty when the phrase is not valid.
std::optional<Seed> mnemonic_seed(std::string_view phrase, std::string_view passphrase);

}  // namespace vardel::derivation
