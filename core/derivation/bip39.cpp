/*
 * Checks a mnemonic phrase and turns a valid one into its seed. check_mnemonic reads the phrase
 * word by word, packs the words' list positions into one bit string and compares its trailing bits
 * with the SHA-256 of the leading ones. mnemonic_seed runs that check first, then stretches the
 * words themselves, not the decoded entropy. The working copies of the phrase, its bits and the
 * salt are held in blocks that are wiped on destruction.
 */
#include "core/derivation/bip39.hpp"

#include <cryptopp/pwdbased.h>
#include <cryptopp/sha.h>

#include <algorithm>
#include <cstring>

#include "core/text/ascii.hpp"
#include "data/embedded.hpp"

namespace vardel::derivation {
namespace {

constexpr std::size_t MAX_WORDS = 24;
constexpr std::size_t MAX_WORD_LENGTH = 8;  // longest word of the English list
// The list has 2048 = 2^11 words, so a list position fits exactly in 11 bits.
constexpr std::size_t BITS_PER_WORD = 11;

/// The word starting at or after `pos` (empty at the end); `pos` moves past it.
std::string_view next_word(std::string_view text, std::size_t& pos) noexcept {
    while (pos < text.size() && is_ascii_space(text[pos]))
        ++pos;
    // With only white space left, `pos` is already at the end and the view below is empty, which
    // callers take as the end of the phrase.
    const std::size_t start = pos;
    while (pos < text.size() && !is_ascii_space(text[pos]))
        ++pos;
    return text.substr(start, pos - start);
}

std::size_t count_words(std::string_view text) noexcept {
    std::size_t count = 0;
    for (std::size_t pos = 0; !next_word(text, pos).empty();)
        ++count;
    return count;
}

bool allowed_word_count(std::size_t count) noexcept {
    // Three words carry 33 bits, 32 of entropy and 1 of checksum, so only multiples of three split
    // evenly.
    return count >= 12 && count <= MAX_WORDS && count % 3 == 0;
}

std::optional<std::uint16_t> word_index(std::string_view word) noexcept {
    const auto& words = english_words();
    const auto* const found = std::lower_bound(words.begin(), words.end(), word);
    // lower_bound gives the first list word not less than `word`, which may be a different word or
    // the end.
    if (found == words.end() || *found != word) return std::nullopt;
    return static_cast<std::uint16_t>(found - words.begin());
}

/// True when `word` is a list word once its ASCII capitals are lowered.
bool is_capitalised_word(std::string_view word) noexcept {
    // Keeps the loop below within the 8 characters of `lowered`; a longer word cannot be in the
    // list anyway.
    if (word.size() > MAX_WORD_LENGTH) return false;
    CryptoPP::FixedSizeSecBlock<char, MAX_WORD_LENGTH> lowered;
    for (std::size_t i = 0; i < word.size(); ++i)
        lowered[i] = to_lower(word[i]);
    const std::string_view candidate(lowered.data(), word.size());
    // A word without capitals is unchanged by lowering, so its case is not the problem.
    return candidate != word && word_index(candidate).has_value();
}

// Bit 0 is the top bit of byte 0, the same order in which check_mnemonic packs the indexes.
bool bit_at(const std::uint8_t* bytes, std::size_t bit) noexcept {
    return (bytes[bit / 8] >> (7 - bit % 8)) & 1U;
}

}  // namespace

const std::array<std::string_view, 2048>& english_words() noexcept {
    // Built once, on first use. The views point into the embedded text, so no word is copied.
    static const auto words = [] {
        std::array<std::string_view, 2048> list{};
        std::string_view rest = data::BIP39_ENGLISH;
        for (auto& word : list) {
            // find returns npos when no line break is left; clamping it lets the last word end
            // without one.
            const std::size_t end = std::min(rest.find('\n'), rest.size());
            word = rest.substr(0, end);
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
        return list;
    }();
    return words;
}

MnemonicCheck check_mnemonic(std::string_view phrase, CryptoPP::SecByteBlock* entropy) {
    MnemonicCheck check;
    check.words = count_words(phrase);
    if (!allowed_word_count(check.words)) {
        check.fault = MnemonicFault::word_count;
        return check;
    }

    // The words' 11-bit indexes, most significant bit first: entropy, then checksum.
    CryptoPP::FixedSizeSecBlock<std::uint8_t, MAX_WORDS * BITS_PER_WORD / 8> bits;
    // The loop below only ever sets bits, so the buffer has to start at zero. It holds 24 * 11 =
    // 264 bits, or 33 bytes.
    std::fill(bits.begin(), bits.end(), std::uint8_t{0});
    std::size_t pos = 0;
    for (std::size_t n = 0; n < check.words; ++n) {
        const std::string_view word = next_word(phrase, pos);
        const auto index = word_index(word);
        if (!index) {
            check.fault = MnemonicFault::unknown_word;
            check.position = n + 1;
            check.wrong_case = is_capitalised_word(word);
            return check;
        }
        for (std::size_t b = 0; b < BITS_PER_WORD; ++b) {
            // The second word's first bit (n = 1, b = 0) is bit 11: byte 1, mask 0x80 >> 3 = 0x10.
            const std::size_t bit = n * BITS_PER_WORD + b;
            if ((*index >> (BITS_PER_WORD - 1 - b)) & 1U)
                bits[bit / 8] |= static_cast<std::uint8_t>(0x80U >> (bit % 8));
        }
    }

    // 12 words give 132 bits, split into 128 of entropy and 4 of checksum; 24 words give 264,
    // split into 256 and 8. Multiplying before dividing keeps the result exact.
    const std::size_t entropy_bits = check.words * BITS_PER_WORD * 32 / 33;
    const std::size_t checksum_bits = entropy_bits / 32;
    CryptoPP::FixedSizeSecBlock<std::uint8_t, CryptoPP::SHA256::DIGESTSIZE> digest;
    CryptoPP::SHA256().CalculateDigest(digest.data(), bits.data(), entropy_bits / 8);
    for (std::size_t b = 0; b < checksum_bits; ++b) {
        if (bit_at(digest.data(), b) != bit_at(bits.data(), entropy_bits + b)) {
            check.fault = MnemonicFault::checksum;
            return check;
        }
    }
    // Reached only once the checksum matches, so a faulty phrase leaves the caller's block
    // untouched.
    if (entropy) entropy->Assign(bits.data(), entropy_bits / 8);
    return check;
}

std::optional<Seed> mnemonic_seed(std::string_view phrase, std::string_view passphrase) {
    if (check_mnemonic(phrase).fault != MnemonicFault::none) return std::nullopt;

    // The seed is taken over the canonical spacing, so any white space between words works.
    CryptoPP::SecByteBlock sentence(phrase.size());
    // Counts the bytes in use. The joined words always fit in phrase.size(), because each space
    // written stands for at least one white space character of the phrase.
    std::size_t length = 0;
    std::size_t pos = 0;
    for (std::string_view word = next_word(phrase, pos); !word.empty();
         word = next_word(phrase, pos)) {
        if (length > 0) sentence[length++] = ' ';
        std::memcpy(sentence.data() + length, word.data(), word.size());
        length += word.size();
    }

    constexpr std::string_view SALT_PREFIX = "mnemonic";
    CryptoPP::SecByteBlock salt(SALT_PREFIX.size() + passphrase.size());
    std::memcpy(salt.data(), SALT_PREFIX.data(), SALT_PREFIX.size());
    // An empty view may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!passphrase.empty())
        std::memcpy(salt.data() + SALT_PREFIX.size(), passphrase.data(), passphrase.size());

    Seed seed;
    // Only the first `length` bytes of the sentence are the password; passing the whole block
    // would include unused bytes whenever spacing was collapsed, and give another seed.
    CryptoPP::PKCS5_PBKDF2_HMAC<CryptoPP::SHA512>().DeriveKey(
        seed.data(), seed.size(), 0, sentence.data(), length, salt.data(), salt.size(), 2048);
    return seed;
}

}  // namespace vardel::derivation
