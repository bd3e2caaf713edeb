// The trimmed values that fillwick has inserted so far, by name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vardel::fillwick {

/// A trimmed value, and whether it holds a dollar sign for the basic pass to look at.
struct InsertedValue {
    std::string_view text;
    bool has_dollar = false;
};

/// Trimmed values by name, asked once for every reference: open addressing over a power-of-two
/// table, which spares the division and the pointer chase of a node-based map.
class ValueCache {
public:
    /// The value stored for `name`, or nullptr.
    const InsertedValue* find(std::string_view name) const noexcept;
    /// Stores `value` for `name`, which must not be stored yet. `value` must outlive the cache.
    const InsertedValue& insert(std::string_view name, std::string_view value);

private:
    struct Slot {
        std::string name;  // empty: a free slot (names are never empty)
        InsertedValue value;
    };

    std::size_t slot_of(std::string_view name) const noexcept;

    std::vector<Slot> slots_ = std::vector<Slot>(64);
    std::size_t count_ = 0;
};

}  // namespace vardel::fillwick
