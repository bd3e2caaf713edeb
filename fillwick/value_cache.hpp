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
/// table indexed by the high bits of a hash. The key of a name is its length and its first 16
/// bytes as two words, zero-filled; a name of up to 16 bytes, the usual, is its key alone, so
/// that its lookup loads, masks and multiplies two words and compares three, with no loop over
/// its bytes. Longer names are hashed and compared whole as well.
class ValueCache {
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

    /// Stores a copy of `value` for `name`, which must not be stored yet.
    const InsertedValue& insert(std::string_view name, std::string_view value);

private:
    static constexpr std::size_t KEY_BYTES = 16;

    struct Key {
        std::size_t hash = 0;
        std::size_t size = 0;  // 0: a free slot (names are never empty)
        std::uint64_t low = 0;
        std::uint64_t high = 0;

        bool same_start(const Key& other) const noexcept {
            return size == other.size && low == other.low && high == other.high;
        }
    };

    /// Masks that keep the first n bytes of a word, for n from 0 to 8.
    static constexpr std::array<std::uint64_t, 9> FIRST_BYTES = [] {
        std::array<std::uint64_t, 9> masks{};
        for (std::size_t n = 0; n <= 8; ++n) {
            std::array<unsigned char, 8> bytes{};
            for (std::size_t i = 0; i < n; ++i)
                bytes[i] = 0xFF;
            masks[n] = std::bit_cast<std::uint64_t>(bytes);
        }
        return masks;
    }();

    static Key key_of(std::string_view name, const char* readable_end) noexcept {
        using namespace name_bytes;
        Key key;
        key.size = name.size();
        if (readable_end - name.data() >= std::ptrdiff_t{KEY_BYTES}) {
            key.low = load8(name.data());
            key.high = load8(name.data() + 8);
        } else {
            char start[KEY_BYTES] = {};
            std::memcpy(start, name.data(), std::min(name.size(), KEY_BYTES));
            key.low = load8(start);
            key.high = load8(start + 8);
        }
        const std::size_t n = std::min(name.size(), KEY_BYTES);
        key.low &= FIRST_BYTES[std::min<std::size_t>(n, 8)];
        key.high &= FIRST_BYTES[n - std::min<std::size_t>(n, 8)];
        key.hash = name.size() <= KEY_BYTES
                       ? static_cast<std::size_t>(((key.low * 0x9E3779B97F4A7C15) ^ key.high) *
                                                  0xC4CEB9FE1A85EC53)
                       : NameHash{}(name);
        return key;
    }

    struct Slot {
        Key key;
        std::string name;
        std::unique_ptr<char[]> storage;
        InsertedValue value;  // in storage
    };

    static bool matches(const Slot& slot, const Key& key, std::string_view name) noexcept {
        return slot.key.same_start(key) &&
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
