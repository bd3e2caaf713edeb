// The check that a set of keys (trie keys, storage slots, addresses) holds each key once.
#pragma once

#include <algorithm>
#include <iterator>

namespace vardel::execution {

/// Sorts `items` by `key` (stably: items of one key stay in their order) and returns the first
/// of two neighbours with the same key, or the end when every key is there once.
template <typename Items, typename Key>
auto sort_then_find_repeat(Items& items, Key key) {
    std::ranges::stable_sort(items, {}, key);
    return std::ranges::adjacent_find(items, {}, key);
}

}  // namespace vardel::execution
