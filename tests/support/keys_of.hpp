// The keys of a JSON object in order, for tests that compare the order of members.
#pragma once

#include <string>
#include <vector>

#include "core/json/value.hpp"

namespace vardel::test {

/// The text of each key of `object`, in the object's order.
inline std::vector<std::string> keys_of(const json::Object& object) {
    std::vector<std::string> keys;
    for (const json::Member& member : object)
        keys.emplace_back(member.key.text());
    return keys;
}

}  // namespace vardel::test
