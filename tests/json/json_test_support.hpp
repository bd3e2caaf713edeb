// Helpers shared by the JSON document tests.
#pragma once

#include <string>
#include <string_view>

#include "core/failure.hpp"
#include "core/json/read.hpp"
#include "core/json/write.hpp"

namespace vardel::json::test {

/// The output text of `text` read as a document, or "failure: " and the diagnostic.
inline std::string rewrite(std::string_view text, std::string_view origin = "test.json") {
    try {
        return format_document(parse_document(text, origin));
    } catch (const Failure& failure) {
        return std::string("failure: ") + failure.what();
    }
}

/// `open` repeated `depth` times, then `close` as often.
inline std::string nested(std::size_t depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}

}  // namespace vardel::json::test
