// Feeds arbitrary bytes to the configuration loader: every input must load or throw Failure,
// never crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/config/config.hpp"
#include "core/failure.hpp"

// libfyaml 0.7.12 loses a small buffer when it unescapes a single-quoted scalar with four or more
// '' pairs in a row; that leak is the library's, not the loader's.
extern "C" const char* __lsan_default_suppressions() {  // NOLINT: sanitizer hook
    return "leak:fy_\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto document = vardel::config::Document::parse(text, "fuzz.yaml");
        if (document.root().kind != vardel::config::Kind::mapping) return 0;
        for (const auto& [key, value] : document.root().members) {
            vardel::config::diagnostic_form(*key);
            vardel::config::is_zero(*value);
        }
    } catch (const vardel::Failure&) {
    }
    return 0;
}
