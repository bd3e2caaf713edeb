#include "devnet_folder/devnet_keys.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "beacon/chain_config.hpp"
#include "beacon/validators.hpp"
#include "core/failure.hpp"

namespace vardel::devnet {
namespace {

/// "0x….json.lock" is "0x…": a key's names all begin with its pubkey or its keystore's name, and
/// the clients' own files beside them (a lock, a definitions file) with another stem.
std::string_view stem(std::string_view name) {
    return name.substr(0, name.find('.'));
}

bool is_key_stem(std::string_view stem) {
    return stem.starts_with("0x") || stem.starts_with("keystore-m_");
}

bool holds_a_layout(const std::filesystem::path& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return false;
    return std::any_of(keystore::CLIENTS.begin(), keystore::CLIENTS.end(), [&](keystore::Client c) {
        return std::filesystem::is_directory(folder / keystore::client_name(c), error);
    });
}

// Names of the keys folder are never removed, so a run whose validators changed (fewer of them,
// another mnemonic, ranges moved) would leave the old keys beside the new ones, and a node would
// load keys that now belong to another node's range: two nodes signing for one validator. Such a
// folder is refused instead, before anything is published.
void refuse_other_keys(const std::string& dir, const keystore::KeyLayout& layout) {
    std::unordered_set<std::string> names(layout.folders.begin(), layout.folders.end());
    std::unordered_set<std::string> stems;
    for (const keystore::KeyFile& file : layout.files) {
        names.insert(file.path);
        const std::size_t slash = file.path.rfind('/');
        stems.insert(file.path.substr(0, slash + 1) +
                     std::string(stem(std::string_view(file.path).substr(slash + 1))));
    }
    for (const std::string& folder : layout.folders)
        stems.insert(folder);
    std::vector<std::string> folders = {""};
    folders.insert(folders.end(), layout.folders.begin(), layout.folders.end());
    const std::filesystem::path keys = std::filesystem::path(dir) / KEYS_FOLDER;
    for (const std::string& folder : folders) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(keys / folder, error)) {
            const std::string name = entry.path().filename().string();
            std::string path = folder;
            if (!path.empty()) path += '/';
            path += name;
            if (name.starts_with('.') || names.contains(path)) continue;
            const std::string_view name_stem = stem(name);
            const bool other_key =
                is_key_stem(name_stem) &&
                !stems.contains(path.substr(0, path.size() - name.size()) + std::string(name_stem));
            const bool other_layout =
                holds_a_layout(entry.path()) ||
                std::any_of(keystore::CLIENTS.begin(), keystore::CLIENTS.end(),
                            [&](keystore::Client c) { return name == keystore::client_name(c); });
            if (other_key || other_layout)
                throw Failure("cannot write the keys: " + (keys / path).string() +
                              " is of keys that the configuration no longer gives; remove it "
                              "to write the new ones");
        }
    }
}

}  // namespace

std::optional<keystore::KeystoreSettings> read_key_settings(const config::Document& config,
                                                            std::uint64_t validator_count) {
    static_assert(beacon::MAX_GENESIS_VALIDATORS <= UINT32_MAX);
    return keystore::read_settings(config, static_cast<std::uint32_t>(validator_count));
}

void write_keys(publish::Folder& out, const std::string& dir, const config::Document& config,
                const keystore::KeystoreSettings& settings) {
    const bls::ValidatorKeyTree tree = beacon::validator_key_tree(config);
    const std::vector<keystore::ValidatorKeystore> keystores =
        keystore::validator_keystores(tree, settings);
    const keystore::KeyLayout layout = keystore::key_layout(keystores, settings);
    refuse_other_keys(dir, layout);
    const std::string base = std::string(KEYS_FOLDER) + "/";
    out.add_folder(KEYS_FOLDER, keystore::FOLDER_MODE);
    for (const std::string& folder : layout.folders)
        out.add_folder(base + folder, keystore::FOLDER_MODE);
    // Every name is checked before the first file is written.
    for (const keystore::KeyFile& file : layout.files)
        out.add_file(base + file.path, file.mode);
    for (const keystore::KeyFile& file : layout.files)
        out.write(base + file.path, file.bytes);
}

}  // namespace vardel::devnet
