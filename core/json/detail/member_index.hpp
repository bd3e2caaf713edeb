// The hash index of a large JSON object.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory_resource>

namespace vardel::json::detail {

/// Open addressing over the members of an object, in the memory of the members: each slot holds
/// one more than the position of a member, or 0 when it is empty. The count of slots is kept in
/// the word before the first, so the object carries one pointer for its index. The object owns
/// the block and gives it back through release(): the index does not know its memory.
class MemberIndex {
public:
    /// An index of `slots` empty slots, a power of two, in `memory`.
    static MemberIndex allocate(std::pmr::memory_resource* memory, std::size_t slots) {
        auto* block = static_cast<std::uint32_t*>(
            memory->allocate((slots + 1) * sizeof(std::uint32_t), alignof(std::uint32_t)));
        block[0] = static_cast<std::uint32_t>(slots);
        std::fill_n(block + 1, slots, EMPTY);
        MemberIndex index;
        index.slots_ = block + 1;
        return index;
    }

    /// Gives the block back to `memory`, the memory it came from; none is left.
    void release(std::pmr::memory_resource* memory) noexcept {
        if (slots_ == nullptr) return;
        memory->deallocate(slots_ - 1, (slot_count() + 1) * sizeof(std::uint32_t),
                           alignof(std::uint32_t));
        slots_ = nullptr;
    }

    bool held() const noexcept { return slots_ != nullptr; }
    std::size_t slot_count() const noexcept { return slots_ == nullptr ? 0 : slots_[-1]; }

    /// Enters the member at `position` in the first free slot from `hash` on.
    void insert(std::size_t position, std::size_t hash) noexcept {
        const std::size_t mask = slot_count() - 1;
        std::size_t slot = hash & mask;
        while (slots_[slot] != EMPTY)
            slot = (slot + 1) & mask;
        slots_[slot] = static_cast<std::uint32_t>(position + 1);
    }

    /// The position of the first member from `hash` on for which `matches(position)` holds, or
    /// `none` when an empty slot comes first.
    template <class Matches>
    std::size_t find(std::size_t hash, std::size_t none, Matches matches) const {
        const std::size_t mask = slot_count() - 1;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t entry = slots_[slot];
            if (entry == EMPTY) return none;
            if (matches(entry - 1)) return entry - 1;
        }
    }

private:
    static constexpr std::uint32_t EMPTY = 0;

    std::uint32_t* slots_ = nullptr;
};

}  // namespace vardel::json::detail
