// A growable byte buffer for lines of any length.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "core/memory/page_buffer.hpp"

namespace vardel::fillwick {

/// Bytes with a size, like a string without the zero fill, in pages of their own (see
/// PageBuffer): meant for the few long-lived buffers of the stream, so that a line of hundreds
/// of megabytes costs few page faults and no copies.
class ByteBuffer {
public:
    ByteBuffer() = default;
    explicit ByteBuffer(std::size_t capacity) { reserve(capacity); }

    char* data() noexcept { return pages_.data(); }
    const char* data() const noexcept { return pages_.data(); }
    std::size_t size() const noexcept { return size_; }
    std::string_view view() const noexcept { return {pages_.data(), size_}; }

    void clear() noexcept { size_ = 0; }
    /// Drops the bytes from `size` on; `size` must not exceed size().
    void truncate(std::size_t size) noexcept { size_ = size; }
    /// Makes room for `capacity` bytes in all, keeping the content. Throws std::bad_alloc.
    void reserve(std::size_t capacity) { pages_.reserve(capacity); }
    /// Appends `text`, at least doubling the capacity when it does not fit.
    void append(std::string_view text) {
        if (text.size() > pages_.capacity() - size_) grow(text.size());
        if (!text.empty()) std::memcpy(pages_.data() + size_, text.data(), text.size());
        size_ += text.size();
    }

private:
    /// From this size on a buffer asks for transparent huge pages.
    static constexpr std::size_t HUGE_PAGES_FROM = std::size_t{8} << 20;

    void grow(std::size_t extra);

    PageBuffer pages_{HUGE_PAGES_FROM};
    std::size_t size_ = 0;
};

}  // namespace vardel::fillwick
