/*
 * Works out, in memory, which folders and files each validator client needs. key_layout indexes
 * the keystores by validator, collects those of every range (or of all validators when there are
 * no ranges) and passes each set to LayoutWriter::client once per client. The writer appends to
 * one shared KeyLayout, so the order of its calls is the order of the lists. A validator without a
 * keystore throws, and no layout is returned.
 */
#include <unordered_map>

#include "core/failure.hpp"
#include "core/keystore/keystore.hpp"

namespace vardel::keystore {
namespace {

// Each client's folders, following its own loader:
// - Lighthouse's validator client finds every validators/*/voting-keystore.json itself and reads
//   its password from secrets/0x<pubkey> (validator_definitions.rs, discover_local_keystores);
// - Nimbus loads validators/0x<pubkey>/keystore.json with secrets/0x<pubkey>
//   (keystore_management.nim);
// - Teku's --validator-keys=keys:secrets pairs keys/<name>.json with secrets/<name>.txt;
// - Lodestar's --importKeystores reads the folder's keystores, all under the one password of
//   --importKeystoresPassword;
// - Prysm's accounts import --keys-dir reads every file of the folder as a keystore, ordered by
//   the m_12381_3600_i_0_0 in its name, under one --account-password-file.
class LayoutWriter {
public:
    // Keeps a reference to the layout and a view of the password, so both must outlive the writer.
    LayoutWriter(KeyLayout& layout, std::string_view password)
        : layout_(layout), password_(password) {}

    void folder(const std::string& path) { layout_.folders.push_back(path); }
    void file(std::string path, const std::string& bytes) {
        layout_.files.push_back(KeyFile{std::move(path), bytes, FILE_MODE});
    }
    void password(std::string path) { file(std::move(path), std::string(password_)); }

    // `base` is empty or ends in '/', as the client's name is joined to it directly: node1/ gives
    // node1/teku. A folder is added before those inside it, which keeps parents first in the list.
    void client(const std::string& base, Client which,
                std::span<const ValidatorKeystore* const> keystores) {
        const std::string root = base + std::string(client_name(which));
        folder(root);
        switch (which) {
            case Client::lighthouse:
            case Client::nimbus: {
                const std::string name =
                    which == Client::lighthouse ? "voting-keystore.json" : "keystore.json";
                folder(root + "/validators");
                for (const ValidatorKeystore* keystore : keystores) {
                    const std::string folder_path =
                        root + "/validators/" + pubkey_name(keystore->public_key);
                    folder(folder_path);
                    // The += works on the temporary path, so folder_path stays unchanged.
                    file(folder_path + "/" += name, keystore->json);
                }
                folder(root + "/secrets");
                for (const ValidatorKeystore* keystore : keystores)
                    password(root + "/secrets/" + pubkey_name(keystore->public_key));
                return;
            }
            // Both loops use the same name, since the key file and its password file are paired by
            // it.
            case Client::teku:
                folder(root + "/keys");
                for (const ValidatorKeystore* keystore : keystores)
                    file(root + "/keys/" + pubkey_name(keystore->public_key) + ".json",
                         keystore->json);
                folder(root + "/secrets");
                for (const ValidatorKeystore* keystore : keystores)
                    password(root + "/secrets/" + pubkey_name(keystore->public_key) + ".txt");
                return;
            case Client::lodestar:
                folder(root + "/keystores");
                for (const ValidatorKeystore* keystore : keystores)
                    file(root + "/keystores/" + pubkey_name(keystore->public_key) + ".json",
                         keystore->json);
                // One password file is enough because every keystore is under the same password;
                // it sits beside the keystores folder, not in it.
                password(root + "/password.txt");
                return;
            case Client::prysm:
                folder(root + "/keys");
                // The name holds the validator index, not the public key: index 7 gives
                // keystore-m_12381_3600_7_0_0.json.
                for (const ValidatorKeystore* keystore : keystores)
                    file(root + "/keys/keystore-m_12381_3600_" + std::to_string(keystore->index) +
                             "_0_0.json",
                         keystore->json);
                password(root + "/password.txt");
                return;
        }
    }

private:
    KeyLayout& layout_;
    std::string_view password_;
};

}  // namespace

std::string_view client_name(Client client) {
    switch (client) {
        case Client::lighthouse:
            return "lighthouse";
        case Client::nimbus:
            return "nimbus";
        case Client::teku:
            return "teku";
        case Client::lodestar:
            return "lodestar";
        case Client::prysm:
            return "prysm";
    }
    return "";
}

KeyLayout key_layout(std::span<const ValidatorKeystore> keystores,
                     const KeystoreSettings& settings) {
    // Points into the caller's span without copying; of two keystores with the same index, the
    // first is kept.
    std::unordered_map<std::uint32_t, const ValidatorKeystore*> by_index;
    for (const ValidatorKeystore& keystore : keystores)
        by_index.emplace(keystore.index, &keystore);
    const auto keystores_of = [&](std::uint32_t first, std::uint32_t last) {
        std::vector<const ValidatorKeystore*> set;
        // The 64-bit counter lets the loop end when `last` is 4294967295, where a 32-bit one would
        // wrap to 0.
        for (std::uint64_t i = first; i <= last; ++i) {
            const auto found = by_index.find(static_cast<std::uint32_t>(i));
            if (found == by_index.end())
                throw Failure("no keystore of validator " + std::to_string(i) + " to lay out");
            set.push_back(found->second);
        }
        return set;
    };

    KeyLayout layout;
    LayoutWriter writer(layout, settings.password);
    const auto lay_out = [&](const std::string& base,
                             const std::vector<const ValidatorKeystore*>& set) {
        for (const Client client : CLIENTS)
            writer.client(base, client, set);
    };
    if (settings.ranges.empty()) {
        // With no validators, validator_count - 1 would wrap to 4294967295 and a keystore would be
        // demanded for each index from 0.
        if (settings.validator_count > 0)
            lay_out("", keystores_of(0, settings.validator_count - 1));
        return layout;
    }
    for (const ValidatorRange& range : settings.ranges) {
        // The range's own folder goes first, as parent of its client folders. Only validators
        // within a range are laid out here.
        writer.folder(range.name);
        lay_out(range.name + "/", keystores_of(range.first, range.last));
    }
    return layout;
}

}  // namespace vardel::keystore
