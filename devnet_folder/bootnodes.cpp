/*
 * Turns the configured list of ENR texts into strings and prints those strings in two forms, plain
 * lines and a YAML sequence. read_bootnodes tests each entry by its characters and length alone;
 * the record inside is not decoded, so a well-spelled text with a meaningless record passes. Both
 * writers take the strings as they are and rely on that test: no base64url character needs quoting
 * in YAML or can break a line.
 */
#include "devnet_folder/bootnodes.hpp"

#include <algorithm>

#include "core/failure.hpp"

namespace vardel::devnet {
namespace {

constexpr std::string_view ENR_PREFIX = "enr:";

bool is_base64url(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

bool is_enr_text(std::string_view text) noexcept {
    // A bare "enr:" is refused, and the limit counts the record without its prefix: at most 404
    // characters in all.
    if (!text.starts_with(ENR_PREFIX) || text.size() == ENR_PREFIX.size() ||
        text.size() > ENR_PREFIX.size() + MAX_ENR_TEXT_CHARACTERS)
        return false;
    const std::string_view record = text.substr(ENR_PREFIX.size());
    return std::all_of(record.begin(), record.end(), is_base64url);
}

}  // namespace

std::vector<std::string> read_bootnodes(const config::Document& config) {
    std::vector<std::string> enrs;
    if (!config.is_set("bootnodes")) return enrs;
    const config::Node& list = config.need("bootnodes");
    if (list.kind != config::Kind::sequence)
        throw Failure(config.locate("bootnodes", list) + ": must be a list of ENR texts, not " +
                      config::diagnostic_form(list));
    for (const config::Node* item : list.items()) {
        // The kind is tested first, so only a string's text is examined. Order and duplicates are
        // kept.
        if (item->kind != config::Kind::string || !is_enr_text(item->text))
            throw Failure(config.locate("bootnodes", *item) +
                          ": each entry must be an ENR text, enr: and the record in base64url "
                          "(at most " +
                          std::to_string(MAX_ENR_TEXT_CHARACTERS) + " characters), not " +
                          config::diagnostic_form(*item));
        enrs.emplace_back(item->text);
    }
    return enrs;
}

std::string bootstrap_nodes_text(std::span<const std::string> enrs) {
    std::string text;
    for (const std::string& enr : enrs)
        text += enr + "\n";
    return text;
}

std::string bootstrap_nodes_yaml(std::span<const std::string> enrs) {
    if (enrs.empty()) return "[]\n";
    std::string text;
    for (const std::string& enr : enrs)
        text += "- " + enr + "\n";
    return text;
}

}  // namespace vardel::devnet
