#include "fillwick/value_cache.hpp"

#include <cstring>
#include <utility>

namespace vardel::fillwick {

ValueCache::Slot& ValueCache::free_slot(std::size_t hash) {
    std::size_t i = hash >> shift_;
    while (slots_[i].key.size != 0)
        i = (i + 1) & mask_;
    return slots_[i];
}

const InsertedValue& ValueCache::insert(std::string_view name, std::string_view value) {
    // At most a quarter full: nearly every name is then found in its first slot, and a probe
    // for a name not stored ends soon. The table stays small beside the text it serves.
    if (4 * (count_ + 1) > slots_.size()) {
        std::vector<Slot> old(2 * slots_.size());
        old.swap(slots_);
        mask_ = slots_.size() - 1;
        --shift_;
        for (Slot& slot : old)
            if (slot.key.size != 0) free_slot(slot.key.hash) = std::move(slot);
    }
    const Key key = key_of(name, name.data() + name.size());
    Slot& slot = free_slot(key.hash);
    slot.key = key;
    slot.name = name;
    slot.storage = std::make_unique<char[]>(value.size() + PADDING);
    if (!value.empty()) std::memcpy(slot.storage.get(), value.data(), value.size());
    slot.value = {{slot.storage.get(), value.size()}, value.find('$') != std::string_view::npos};
    ++count_;
    return slot.value;
}

}  // namespace vardel::fillwick
