#include "devnet_folder/devnet_keys.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "beacon/chain_config.hpp"

namespace vardel::devnet {

std::optional<keystore::KeystoreSettings> read_key_settings(const config::Document& config,
                                                            std::uint64_t validator_count) {
    static_assert(beacon::MAX_GENESIS_VALIDATORS <= UINT32_MAX);
    return keystore::read_settings(config, static_cast<std::uint32_t>(validator_count));
}

void write_keys(publish::Folder& out, const config::Document& config,
                const keystore::KeystoreSettings& settings) {
    const bls::ValidatorKeyTree tree = keystore::validator_key_tree(config);
    const std::vector<keystore::ValidatorKeystore> keystores =
        keystore::validator_keystores(tree, settings);
    const keystore::KeyLayout layout = keystore::key_layout(keystores, settings);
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
