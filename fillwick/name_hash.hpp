// The hash of variable names, for the maps that fillwick looks names up in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vardel::fillwick {

/// Hashes names as string_view, so maps keyed by std::string answer string_view lookups without
/// building a string. Eight bytes at a time: fillwick hashes a name for every reference.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept {
        std::uint64_t hash = name.size();
        for (std::size_t i = 0; i + 8 <= name.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, name.data() + i, 8);
            hash = (hash ^ word) * 0x9E3779B97F4A7C15;
        }
        // The last eight bytes, overlapping the loop's; shorter names byte by byte.
        std::uint64_t tail = 0;
        if (name.size() >= 8)
            std::memcpy(&tail, name.data() + name.size() - 8, 8);
        else
            for (const char c : name)
                tail = tail << 8 | static_cast<unsigned char>(c);
        hash ^= tail;
        // MurmurHash3's finalizer, so that the low bits depend on every byte.
        hash = (hash ^ (hash >> 33)) * 0xFF51AFD7ED558CCD;
        hash = (hash ^ (hash >> 33)) * 0xC4CEB9FE1A85EC53;
        return static_cast<std::size_t>(hash ^ (hash >> 33));
    }
};

}  // namespace vardel::fillwick
