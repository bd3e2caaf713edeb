// vardel-hash's readers on arbitrary files: the input is one genesis file, or two separated by
// a NUL byte, in any of the three formats. Every file must read or throw Failure, never crash,
// hang or leak; a file read twice must describe the same chain as itself; two files compare
// without failing. Each "$SK$" in the input stands for a fixed secret key's hex: when every one
// is the value of a `secretKey`, no message may show it. Messages print addresses in lowercase,
// so the secret is looked for in any letter case, in the input and in the messages alike.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/failure.hpp"
#include "hash/compare.hpp"
#include "hash/genesis.hpp"

namespace {

constexpr std::string_view SECRET_TOKEN = "$SK$";
constexpr std::string_view SECRET =
    "5ec2e7c0ffee5ec2e7c0ffee5ec2e7c0ffee5ec2e7c0ffee5ec2e7c0ffee5ec2";
constexpr std::string_view SHOWN_SECRET = SECRET.substr(0, 8);

std::size_t count(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + part.size()))
        ++n;
    return n;
}

bool shows_secret(std::string_view text) {
    const auto same_letter = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    };
    return std::search(text.begin(), text.end(), SHOWN_SECRET.begin(), SHOWN_SECRET.end(),
                       same_letter) != text.end();
}

std::string with_secret(std::string_view text) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(SECRET_TOKEN); at != std::string_view::npos;
         at = text.find(SECRET_TOKEN, from)) {
        out.append(text.substr(from, at - from)).append(SECRET);
        from = at + SECRET_TOKEN.size();
    }
    return out.append(text.substr(from));
}

void check_message(std::string_view message, bool secret_is_key_only) {
    if (message.empty()) std::abort();
    if (secret_is_key_only && shows_secret(message)) std::abort();
}

std::optional<vardel::hash::Genesis> read(std::string_view text, const std::string& name,
                                          bool secret_is_key_only) {
    try {
        return vardel::hash::read_genesis_text(text, name);
    } catch (const vardel::Failure& failure) {
        check_message(failure.what(), secret_is_key_only);
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vardel::hash;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The secret may only be shown where the input also writes it elsewhere.
    const bool secret_is_key_only =
        count(input, SECRET_TOKEN) == count(input, R"("secretKey": "0x$SK$")") &&
        !shows_secret(input);
    const std::size_t split = input.find('\0');
    const std::string first_text = with_secret(input.substr(0, split));
    const std::optional<Genesis> first = read(first_text, "a.json", secret_is_key_only);

    // The same file against itself: one chain, whatever it holds.
    if (first) {
        const std::optional<Genesis> again = read(first_text, "a.json", secret_is_key_only);
        if (!again || again->block_hash != first->block_hash || first_difference(*first, *again) ||
            schedule_difference(first->schedule, "a", again->schedule, "a"))
            std::abort();
        check_message(schedule_text(first->schedule), secret_is_key_only);
    }
    if (split == std::string_view::npos) return 0;

    const std::optional<Genesis> other =
        read(with_secret(input.substr(split + 1)), "b.json", secret_is_key_only);
    if (!first || !other) return 0;
    const std::optional<std::string> difference =
        first->block_hash != other->block_hash
            ? first_difference(*first, *other)
            : schedule_difference(first->schedule, "a.json", other->schedule, "b.json");
    if (difference) check_message(*difference, secret_is_key_only);
    return 0;
}
