// Helpers shared by the generator tests.
#pragma once

#include <string>
#include <string_view>

#include "core/config/config.hpp"
#include "core/genesis/run.hpp"
#include "core/json/value.hpp"
#include "core/json/write.hpp"
#include "tests/support/failure_of.hpp"

namespace vardel::test {

inline config::Document parse_config(std::string_view yaml) {
    return config::Document::parse(yaml, "config.yaml");
}

/// The output text on one line: a failure shows the whole value at a glance.
inline std::string compact(const json::Value& value) {
    std::string text = json::format_document(value);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') {
            out += text[i];
            continue;
        }
        while (i + 1 < text.size() && text[i + 1] == ' ')
            ++i;
    }
    return out;
}

}  // namespace vardel::test
