// Memory for the JSON reader's input text and the writer's output text.
#pragma once

#include <algorithm>
#include <cstddef>

#include "core/memory/page_buffer.hpp"

namespace vardel::json::detail {

/// Zero-filled pages that are faulted in ahead of use, a few megabytes per call, and that grow at
/// least twofold: a document of hundreds of megabytes is read or built in place, without copies.
class TextMemory {
public:
    char* data() const noexcept { return pages_.data(); }
    /// Bytes at data() that are ready for use.
    std::size_t limit() const noexcept { return ready_; }

    /// Makes at least the first `n` bytes ready, growing the memory when needed.
    void make_ready(std::size_t n) {
        if (n > pages_.capacity())
            pages_.reserve(std::max({n, 2 * pages_.capacity(), MIN_CAPACITY}));
        ready_ = pages_.prefault_to(ready_, std::max(n, ready_ + PREFAULT_STEP));
    }

private:
    static constexpr std::size_t MIN_CAPACITY = std::size_t{64} << 10;
    static constexpr std::size_t PREFAULT_STEP = std::size_t{2} << 20;
    static constexpr std::size_t HUGE_PAGES_FROM = std::size_t{2} << 20;

    PageBuffer pages_{HUGE_PAGES_FROM};
    std::size_t ready_ = 0;
};

}  // namespace vardel::json::detail
