// The hash and the comparison of variable names, for the maps that fillwick looks names up in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vardel::fillwick {

namespace name_bytes {

inline std::uint64_t load8(const char* at) noexcept {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
}

inline std::uint32_t load4(const char* at) noexcept {
    std::uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}

/// A name of fewer than eight bytes as one word: two overlapping four-byte loads, or the first,
/// middle and last byte. With the length mixed in, equal words mean equal names.
inline std::uint64_t short_word(std::string_view name) noexcept {
    const std::size_t n = name.size();
    if (n >= 4) return std::uint64_t{load4(name.data())} << 32 | load4(name.data() + n - 4);
    if (n == 0) return 0;
    return std::uint64_t{static_cast<unsigned char>(name[0])} << 16 |
           std::uint64_t{static_cast<unsigned char>(name[n / 2])} << 8 |
           static_cast<unsigned char>(name[n - 1]);
}

}  // namespace name_bytes

/// Hashes names as string_view, so maps keyed by std::string answer string_view lookups without
/// building a string. Whole words rather than bytes, and one multiplication per word: fillwick
/// hashes a name for every reference. A difference in any byte reaches the high bits, and the
/// maps take the hash modulo a prime or by its high bits.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept {
        using namespace name_bytes;
        const std::size_t n = name.size();
        if (n < 8) return static_cast<std::size_t>((short_word(name) ^ n) * 0x9E3779B97F4A7C15);
        std::uint64_t hash = n;
        for (std::size_t i = 0; i + 8 < n; i += 8)
            hash = (hash ^ load8(name.data() + i)) * 0x9E3779B97F4A7C15;
        // The last eight bytes, overlapping the loop's.
        return static_cast<std::size_t>((hash ^ load8(name.data() + n - 8)) * 0xC4CEB9FE1A85EC53);
    }
};

/// Whether two names are the same bytes; word-wise, as the names to compare are short.
inline bool same_name(std::string_view a, std::string_view b) noexcept {
    using namespace name_bytes;
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    if (n < 8) return short_word(a) == short_word(b);
    for (std::size_t i = 0; i + 8 < n; i += 8)
        if (load8(a.data() + i) != load8(b.data() + i)) return false;
    return load8(a.data() + n - 8) == load8(b.data() + n - 8);
}

}  // namespace vardel::fillwick
