// Memory for the arrays and objects of a document read from text, and for the nodes of a
// configuration document.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <memory_resource>
#include <vector>

#include "core/memory/page_buffer.hpp"

namespace vardel {

/// An arena of page-buffer chunks that are faulted in ahead of use, a step at a time, and that
/// grow twofold: a large document's nodes fill a handful of blocks, unmapped at once when the
/// arena goes. Nothing is given back before then.
class NodeArena final : public std::pmr::memory_resource {
public:
    /// `first_chunk`: the expected need, in bytes; only the part used is ever touched.
    explicit NodeArena(std::size_t first_chunk) noexcept
        : next_chunk_(std::max(first_chunk, MIN_CHUNK)) {}

private:
    static constexpr std::size_t MIN_CHUNK = std::size_t{64} << 10;
    static constexpr std::size_t PREFAULT_STEP = std::size_t{256} << 10;
    /// Nodes take small pages: a huge page would hold up to 2 MB that no node uses.
    static constexpr std::size_t HUGE_PAGES_FROM = ~std::size_t{0};

    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        std::size_t at = (used_ + alignment - 1) & ~(alignment - 1);
        if (chunks_.empty() || at + bytes > chunks_.back()->capacity()) {
            add_chunk(bytes + alignment);
            at = 0;
        }
        PageBuffer& chunk = *chunks_.back();
        if (at + bytes > ready_)
            ready_ = chunk.prefault_to(ready_, std::max(at + bytes, ready_ + PREFAULT_STEP));
        used_ = at + bytes;
        return chunk.data() + at;
    }
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }

    void add_chunk(std::size_t at_least) {
        const std::size_t size = std::max(next_chunk_, at_least);
        auto chunk = std::make_unique<PageBuffer>(HUGE_PAGES_FROM);
        chunk->reserve(size);
        chunks_.push_back(std::move(chunk));
        next_chunk_ = 2 * size;
        used_ = 0;
        ready_ = 0;
    }

    std::vector<std::unique_ptr<PageBuffer>> chunks_;
    std::size_t next_chunk_;
    std::size_t used_ = 0;   ///< Bytes handed out from the last chunk.
    std::size_t ready_ = 0;  ///< Bytes of the last chunk faulted in.
};

}  // namespace vardel
