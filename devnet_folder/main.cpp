// vardel-devnet: every file a devnet's clients start from, from the generators' configuration:
// the execution genesis in the three formats (DIR/el/) and the consensus testnet folder
// (DIR/cl/), published whole into DIR.
#include <string>

#include "beacon/consensus_genesis.hpp"
#include "core/config/config.hpp"
#include "core/failure.hpp"
#include "core/program/program.hpp"
#include "core/publish/publish.hpp"
#include "devnet_folder/bootnodes.hpp"
#include "devnet_folder/devnet_files.hpp"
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
        beacon::custom_network(config);  // a named network's files are published already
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
        // DIR/keys/, the validator clients' keystores, joins the set here once they are written.
        for (const devnet::DevnetFile& file : files)
            out.write(file.name, file.bytes);
        out.commit();
        return 0;
    });
}
