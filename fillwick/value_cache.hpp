// The trimmed values that fillwick has inserted so far, by name.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fillwick/name_hash.hpp"

namespace vardel::fillwick {

/// A trimmed value, and whether it holds a dollar sign for the basic pass to look at.
struct InsertedValue {
    std::string_view text;
    bool has_dollar = false;
};

/// Bytes that may be read past the end of a value that ValueCache gives, and the empty value.
inline constexpr std::size_t VALUE_PADDING = 64;
inline constexpr std::array<char, VALUE_PADDING> PADDED_NOTHING{};

/// Trimmed values by name, asked once for every reference: open addressing over a power-of-two
/// table indexed by the high bits of a hash. The key of a name is its length and its first 32
/// bytes as four words, zero-filled; a name of up to 32 bytes, the usual, is its key alone, so
/// that its lookup loads, masks and multiplies four words and compares them, with no loop over
/// its bytes. Longer names are hashed and compared whole as well.
class ValueCache {
    static constexpr std::size_t KEY_WORDS = 4;
    static constexpr std::size_t KEY_BYTES = 8 * KEY_WORDS;

public:
    /// Bytes that may be read past the end of every value this cache gives: values are copied
    /// with room after them, so that they can be copied on in blocks of fixed size.
    static constexpr std::size_t PADDING = VALUE_PADDING;
    /// The empty string, with PADDING bytes after it.
    static constexpr std::string_view NOTHING{PADDED_NOTHING.data(), 0};

    /// The value stored for `name`, or nullptr. The bytes from the start of `name` on may be
    /// read up to `readable_end`, which is at least the end of `name`.
    const InsertedValue* find(std::string_view name, const char* readable_end) const noexcept {
        const Key key = key_of(name, readable_end);
        for (std::size_t i = key.hash >> shift_;; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (matches(slot, key, name)) return &slot.value;
            if (slot.key.size == 0) return nullptr;
        }
    }

    /// find() for a name of 1 to SHORT_NAME bytes, whose SHORT_NAME bytes from `name` on may be
    /// read: the usual name, found with its words in registers and one hash.
    static constexpr std::size_t SHORT_NAME = 32;
    static_assert(SHORT_NAME <= KEY_BYTES);
    const InsertedValue* find_short(const char* name, std::size_t size) const noexcept {
        const Words words = words_of(name, size);
        for (std::size_t i = short_hash(words) >> shift_;; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (slot.key.same_start(size, words)) return &slot.value;
            if (slot.key.size == 0) return nullptr;
        }
    }

    /// Stores a copy of `value` for `name`, which must not be stored yet.
    const InsertedValue& insert(std::string_view name, std::string_view value);

private:
    /// A name's first KEY_BYTES bytes, zero-filled.
    using Words = std::array<std::uint64_t, KEY_WORDS>;

    struct Key {
        std::size_t size = 0;  // 0: a free slot (names are never empty)
        Words words{};
        std::size_t hash = 0;

        /// Without a branch per word: the words of a name that differs mostly differ in the
        /// first, and one that matches is the usual.
        bool same_start(std::size_t other_size, const Words& other_words) const noexcept {
            std::uint64_t differ = size ^ other_size;
            for (std::size_t i = 0; i < KEY_WORDS; ++i)
                differ |= words[i] ^ other_words[i];
            return differ == 0;
        }
    };

    /// For each length n up to KEY_BYTES, the masks that keep the first n bytes of the key's
    /// words.
    static constexpr auto FIRST_BYTES = [] {
        std::array<std::array<std::uint64_t, KEY_WORDS>, KEY_BYTES + 1> masks{};
        for (std::size_t n = 0; n <= KEY_BYTES; ++n) {
            std::array<unsigned char, KEY_BYTES> bytes{};
            for (std::size_t i = 0; i < n; ++i)
                bytes[i] = 0xFF;
            for (std::size_t w = 0; w < KEY_WORDS; ++w) {
                std::array<unsigned char, 8> word{};
                std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(8 * w), 8, word.begin());
                masks[n][w] = std::bit_cast<std::uint64_t>(word);
            }
        }
        return masks;
    }();

    /// The words of a name of `size` bytes at `start`, whose KEY_BYTES bytes may be read.
    static Words words_of(const char* start, std::size_t size) noexcept {
        const auto& masks = FIRST_BYTES[std::min(size, KEY_BYTES)];
        Words words{};
        for (std::size_t i = 0; i < KEY_WORDS; ++i)
            words[i] = name_bytes::load8(start + 8 * i) & masks[i];
        return words;
    }

    static Key key_of(std::string_view name, const char* readable_end) noexcept {
        if (readable_end - name.data() < std::ptrdiff_t{KEY_BYTES}) [[unlikely]]
            return key_of_padded(name);
        Key key;
        key.size = name.size();
        key.words = words_of(name.data(), name.size());
        key.hash = name.size() <= KEY_BYTES ? short_hash(key.words) : NameHash{}(name);
        return key;
    }

    /// The hash of a name of up to KEY_BYTES bytes, from its key's words. Two independent
    /// products, so that the hash waits for one multiplication's latency twice rather than four
    /// times.
    static std::size_t short_hash(const Words& words) noexcept {
        const std::uint64_t front = (words[0] * 0x9E3779B97F4A7C15) ^ words[1];
        const std::uint64_t back = (words[2] * 0xD6E8FEB86659FD93) ^ words[3];
        return static_cast<std::size_t>((front * 0xC4CEB9FE1A85EC53) ^ (back * 0xFF51AFD7ED558CCD));
    }

    /// key_of() for a name near the end of what may be read.
    static Key key_of_padded(std::string_view name) noexcept {
        std::array<char, 2 * KEY_BYTES> padded{};
        std::memcpy(padded.data(), name.data(), std::min(name.size(), KEY_BYTES));
        Key key = key_of({padded.data(), std::min(name.size(), KEY_BYTES)},
                         padded.data() + padded.size());
        if (name.size() > KEY_BYTES) {
            key.size = name.size();
            key.hash = NameHash{}(name);
        }
        return key;
    }

    /// What a lookup reads first, together.
    struct Slot {
        Key key;
        InsertedValue value;  // in storage
        std::string name;
        std::unique_ptr<char[]> storage;
    };

    static bool matches(const Slot& slot, const Key& key, std::string_view name) noexcept {
        return slot.key.same_start(key.size, key.words) &&
               (key.size <= KEY_BYTES || (slot.key.hash == key.hash && same_name(slot.name, name)));
    }

    Slot& free_slot(std::size_t hash);

    static constexpr int INITIAL_BITS = 6;

    std::vector<Slot> slots_ = std::vector<Slot>(std::size_t{1} << INITIAL_BITS);
    std::size_t mask_ = slots_.size() - 1;
    int shift_ = std::numeric_limits<std::size_t>::digits - INITIAL_BITS;
    std::size_t count_ = 0;
};

}  // namespace vardel::fillwick
