/*
 * Turns the text of a derivation path into child indexes, eating the view from the front:
 * parse_path strips the "m", then one "/" and one level per turn, and parse_level converts each
 * level. The first fault ends the parse with its reason in `problem`, and indexes already read are
 * dropped. Success leaves `problem` untouched, so the returned optional alone tells the outcome.
 */
#include "core/derivation/path.hpp"

#include <algorithm>

#include "core/derivation/bip32.hpp"
#include "core/text/ascii.hpp"

namespace vardel::derivation {
namespace {

/// One level's index, or empty with `problem` set; `number` counts levels from 1.
std::optional<std::uint32_t> parse_level(std::string_view level, std::size_t number,
                                         std::string& problem) {
    const std::string which = "level " + std::to_string(number);
    if (level.empty()) {
        problem = which + " is empty";
        return std::nullopt;
    }
    bool hardened = false;
    if (level.back() == '\'' || level.back() == 'h') {
        hardened = true;
        level.remove_suffix(1);
    }
    // Emptiness is tested again because a lone ' or h has just lost its only character, and all_of
    // accepts an empty range.
    if (level.empty() || !std::all_of(level.begin(), level.end(), is_digit)) {
        problem = which + " is not a decimal index, optionally followed by ' for hardened";
        return std::nullopt;
    }
    std::uint64_t index = 0;
    for (const char c : level)  // saturates, so that long digit runs cannot overflow
        index = std::min<std::uint64_t>(index * 10 + static_cast<unsigned>(c - '0'), HARDENED);
    if (index >= HARDENED) {
        problem = which + " is 2^31 or more; write hardened indexes below 2^31 followed by '";
        return std::nullopt;
    }
    // For 44' this is 44 + 2^31 = 2147483692; the index is below 2^31 here, so the sum fits 32
    // bits.
    return static_cast<std::uint32_t>(hardened ? index + HARDENED : index);
}

}  // namespace

std::optional<std::vector<std::uint32_t>> parse_path(std::string_view text, std::string& problem) {
    if (text.empty() || text[0] != 'm') {
        problem = "it must begin with \"m\"";
        return std::nullopt;
    }
    text.remove_prefix(1);
    std::vector<std::uint32_t> indexes;
    while (!text.empty()) {
        if (text[0] != '/') {
            problem = R"("/" must separate "m" and each level)";
            return std::nullopt;
        }
        text.remove_prefix(1);
        if (indexes.size() == MAX_PATH_DEPTH) {
            problem = "it has more than " + std::to_string(MAX_PATH_DEPTH) + " levels";
            return std::nullopt;
        }
        // Without a further "/" find gives npos, which min turns into the rest of the text. The
        // next "/" stays in `text`, so "m/0/" comes round again with an empty level 2 and is
        // refused.
        const std::size_t end = std::min(text.find('/'), text.size());
        const auto index = parse_level(text.substr(0, end), indexes.size() + 1, problem);
        if (!index) return std::nullopt;
        indexes.push_back(*index);
        text.remove_prefix(end);
    }
    return indexes;
}

}  // namespace vardel::derivation
