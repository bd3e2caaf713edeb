// Feeds arbitrary bytes to the JSON reader: every input must parse or throw Failure, never
// crash, hang or leak; what parses must print, and its printed text must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/failure.hpp"
#include "core/json/read.hpp"
#include "core/json/write.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string printed;
    try {
        printed = vardel::json::format_document(vardel::json::parse_document(text, "fuzz.json"));
    } catch (const vardel::Failure&) {
        return 0;
    }
    // NaN is the one value unequal to itself, so the check compares texts, not documents.
    const std::string reprinted =
        vardel::json::format_document(vardel::json::parse_document(printed, "printed"));
    if (reprinted != printed) std::abort();
    return 0;
}
