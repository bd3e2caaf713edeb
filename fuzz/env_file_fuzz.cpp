// Feeds arbitrary bytes to the env-file reader: every input must give entries or throw Failure,
// never crash, leak or reach undefined behaviour. Every entry must have a valid name, and every
// failure must name the file and a line of the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/failure.hpp"
#include "fillwick/env_file.hpp"

namespace {

constexpr std::string_view FILE_NAME = "fuzz.env";

bool is_entry_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '.' || c == '-';
    });
}

/// True when `message` reads "fuzz.env:<line>: <what>" with a line between 1 and `lines`.
bool names_a_line(std::string_view message, std::size_t lines) {
    if (!message.starts_with(FILE_NAME) || !message.substr(FILE_NAME.size()).starts_with(':'))
        return false;
    message.remove_prefix(FILE_NAME.size() + 1);
    std::size_t line = 0;
    std::size_t digits = 0;
    for (; digits < message.size() && message[digits] >= '0' && message[digits] <= '9'; ++digits)
        line = std::min<std::size_t>(line * 10 + static_cast<std::size_t>(message[digits] - '0'),
                                     lines + 1);
    return digits > 0 && line >= 1 && line <= lines && message.substr(digits).starts_with(": ") &&
           message.size() > digits + 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        for (const auto& [name, value] : vardel::fillwick::parse_env_file(text, FILE_NAME))
            if (!is_entry_name(name)) std::abort();
    } catch (const vardel::Failure& failure) {
        const std::size_t lines =
            1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        if (!names_a_line(failure.what(), lines)) std::abort();
    }
    return 0;
}
