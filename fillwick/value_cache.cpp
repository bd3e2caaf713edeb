#include "fillwick/value_cache.hpp"

#include <utility>

#include "fillwick/name_hash.hpp"

namespace vardel::fillwick {

std::size_t ValueCache::slot_of(std::string_view name) const noexcept {
    const std::size_t mask = slots_.size() - 1;
    const std::size_t hash = NameHash{}(name);
    std::size_t i = hash & mask;
    while (!slots_[i].name.empty() && slots_[i].name != name)
        i = (i + 1) & mask;
    return i;
}

const InsertedValue* ValueCache::find(std::string_view name) const noexcept {
    const Slot& slot = slots_[slot_of(name)];
    return slot.name.empty() ? nullptr : &slot.value;
}

const InsertedValue& ValueCache::insert(std::string_view name, std::string_view value) {
    if (2 * (count_ + 1) > slots_.size()) {
        std::vector<Slot> old(2 * slots_.size());
        old.swap(slots_);
        for (Slot& slot : old)
            if (!slot.name.empty()) slots_[slot_of(slot.name)] = std::move(slot);
    }
    Slot& slot = slots_[slot_of(name)];
    slot.name = name;
    slot.value = {value, value.find('$') != std::string_view::npos};
    ++count_;
    return slot.value;
}

}  // namespace vardel::fillwick
