// The size word of the JSON value model's text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vardel::json::detail {

/// The word a Text keeps beside its pointer. A document of a large allocation holds millions of
/// keys and strings, so this one word carries three things: the size in bytes (bits 0 to 55), a
/// tag that the holder of the Text may use (bits 56 to 62: a Key keeps its kind there) and, in
/// bit 63, whether the bytes are the Text's own copy. Text stays two words, Key too.
class TextWord {
public:
    static constexpr unsigned MAX_TAG = 0x7f;

    constexpr TextWord() noexcept = default;
    constexpr TextWord(std::size_t size, std::uint8_t tag, bool owned) noexcept
        : bits_((size & SIZE_MASK) | (static_cast<std::uint64_t>(tag & MAX_TAG) << TAG_SHIFT) |
                (owned ? OWNED : 0)) {}

    constexpr std::size_t size() const noexcept { return bits_ & SIZE_MASK; }
    constexpr std::uint8_t tag() const noexcept {
        return static_cast<std::uint8_t>((bits_ >> TAG_SHIFT) & MAX_TAG);
    }
    constexpr bool owned() const noexcept { return (bits_ & OWNED) != 0; }

private:
    static constexpr unsigned TAG_SHIFT = 56;
    static constexpr std::uint64_t SIZE_MASK = (std::uint64_t{1} << TAG_SHIFT) - 1;
    static constexpr std::uint64_t OWNED = std::uint64_t{1} << 63;

    std::uint64_t bits_ = 0;
};

}  // namespace vardel::json::detail
