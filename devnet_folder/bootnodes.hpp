// The consensus clients' bootstrap nodes: the configuration's `bootnodes`, ENR texts, and the two
// files that the clients read them from.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/config/config.hpp"

namespace vardel::devnet {

/// An ENR's text: "enr:" and the record in base64url without padding (EIP-778). A record is at
/// most 300 bytes, so its text at most 400 characters.
constexpr std::size_t MAX_ENR_TEXT_CHARACTERS = 400;

/// The configuration's `bootnodes`: none when absent or null, else a sequence of ENR texts.
/// Throws vardel::Failure naming the key and the place of the first entry that is not one.
std::vector<std::string> read_bootnodes(const config::Document& config);

/// bootstrap_nodes.txt: one ENR a line, each line ended (Grandine's parse_plain_bootnodes, Nimbus'
/// readBootstrapNodes).
std::string bootstrap_nodes_text(std::span<const std::string> enrs);

/// bootstrap_nodes.yaml: a YAML sequence, "- " and one ENR a line, as serde_yaml writes the
/// Vec<Enr> that Lighthouse reads and as Nimbus' readBootEnr reads it; with no ENR the empty
/// sequence "[]", since an empty YAML document is no sequence to serde_yaml.
std::string bootstrap_nodes_yaml(std::span<const std::string> enrs);

}  // namespace vardel::devnet
