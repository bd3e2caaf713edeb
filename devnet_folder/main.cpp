// vardel-devnet: every file a devnet's clients start from, from the generators' configuration:
// the execution genesis in the three formats (DIR/el/) and the consensus testnet folder
// (DIR/cl/), and the validator clients' keystores (DIR/keys/) when a password is configured,
// published whole into DIR.
#include <optional>
#include <string>
#include <vector>

#include "beacon/chain_config.hpp"
#include "beacon/consensus_genesis.hpp"
#include "core/config/config.hpp"
#include "core/failure.hpp"
#include "core/program/program.hpp"
#include "core/publish/publish.hpp"
#include "devnet_folder/bootnodes.hpp"
#include "devnet_folder/devnet_files.hpp"
#include "devnet_folder/devnet_keys.hpp"
#include "devnet_folder/progress.hpp"

int main(int argc, char** argv) {
    using namespace vardel;
    return run_program("vardel-devnet", [&] {
        if (argc != 3) throw Failure("usage: vardel-devnet CONFIG DIR");
        const std::string config_path = argv[1];
        // DIR is made ready first: a folder that cannot take the files fails before any key is
        // derived or signed.
        publish::Folder out(argv[2], devnet::DEVNET_FILES, publish::source_of(config_path));
        const config::Document config = config::Document::load_file(config_path);
        const std::vector<std::string> enrs = devnet::read_bootnodes(config);
        // A named network's files are published already.
        const network::Network network = beacon::custom_network(config);
        // Bad keystore settings fail before a deposit is signed; the keys' names, which are the
        // public keys, join the set once the keystores are made.
        const std::optional<keystore::KeystoreSettings> keys = devnet::read_key_settings(
            config, beacon::read_chain_config(network).min_genesis_active_validator_count);
        if (keys) out.add_folder(devnet::KEYS_FOLDER, keystore::FOLDER_MODE);
        std::vector<devnet::DevnetFile> files = devnet::execution_files(config);
        beacon::SigningProgress progress;
        const beacon::ConsensusGenesis genesis = [&] {
            const devnet::ProgressLine line(progress);
            return beacon::consensus_genesis(config, &progress);
        }();
        for (devnet::DevnetFile& file : devnet::testnet_files(genesis, enrs))
            files.push_back(std::move(file));
        out.write(devnet::CHAIN_CONFIG, genesis.config_text);
        out.write(devnet::GENESIS_STATE, genesis.state_bytes());
        // The keystores take every CPU, as the signing did: one after the other.
        if (keys) devnet::write_keys(out, argv[2], config, *keys);
        for (const devnet::DevnetFile& file : files)
            out.write(file.name, file.bytes);
        out.commit();
        return 0;
    });
}
