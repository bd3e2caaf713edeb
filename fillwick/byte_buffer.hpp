// A growable byte buffer for lines of any length.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace vardel::fillwick {

/// Bytes with a size and a capacity, like a string without the zero fill, in a memory mapping
/// of their own: meant for the few long-lived buffers of the stream. Growth remaps pages instead
/// of copying them, and large buffers ask for transparent huge pages, so a line of hundreds of
/// megabytes costs few page faults.
class ByteBuffer {
public:
    ByteBuffer() = default;
    explicit ByteBuffer(std::size_t capacity) { reserve(capacity); }
    ~ByteBuffer();
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    char* data() noexcept { return data_; }
    const char* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    std::size_t capacity() const noexcept { return capacity_; }
    std::string_view view() const noexcept { return {data_, size_}; }

    void clear() noexcept { size_ = 0; }
    /// Drops the bytes from `size` on; `size` must not exceed size().
    void truncate(std::size_t size) noexcept { size_ = size; }
    /// Makes room for `capacity` bytes in all, keeping the content. Throws std::bad_alloc.
    void reserve(std::size_t capacity);
    /// Appends `text`, at least doubling the capacity when it does not fit.
    void append(std::string_view text) {
        if (text.size() > capacity_ - size_) grow(text.size());
        if (!text.empty()) std::memcpy(data_ + size_, text.data(), text.size());
        size_ += text.size();
    }

private:
    void grow(std::size_t extra);

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace vardel::fillwick
