// Feeds arbitrary bytes to the JSON reader: every input must parse or throw Failure, never
// crash, hang or leak; what parses must print, and its printed text must read back the same.
// A top-level member kept as text must print as the built one, and fail alike.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/failure.hpp"
#include "core/json/read.hpp"
#include "core/json/write.hpp"

namespace {

/// The printed text, or the failure's message after a mark that no printed text starts with.
std::string outcome(std::string_view text, std::string_view keep) {
    try {
        return vardel::json::format_document(vardel::json::read_text(text, "fuzz.json", keep));
    } catch (const vardel::Failure& failure) {
        return std::string("\n") + failure.what();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string printed = outcome(text, {});
    // "alloc" is the member the generators keep; "a" is one that mutations make easily.
    for (const std::string_view keep : {"alloc", "a"})
        if (outcome(text, keep) != printed) std::abort();
    if (printed.starts_with('\n')) return 0;
    // NaN is the one value unequal to itself, so the check compares texts, not documents.
    const std::string reprinted =
        vardel::json::format_document(vardel::json::parse_document(printed, "printed"));
    if (reprinted != printed) std::abort();
    return 0;
}
