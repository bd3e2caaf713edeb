// vardel-beacon: the consensus-layer side of a devnet from the generators' configuration, the
// chain config (DIR/config.yaml) and the genesis state (DIR/genesis.ssz).
#include <array>
#include <string>
#include <string_view>

#include "beacon/consensus_genesis.hpp"
#include "core/config/config.hpp"
#include "core/failure.hpp"
#include "core/program/program.hpp"
#include "core/publish/publish.hpp"

namespace {

constexpr std::string_view CHAIN_CONFIG = "config.yaml";
constexpr std::string_view GENESIS_STATE = "genesis.ssz";
constexpr std::array<std::string_view, 2> FILES = {CHAIN_CONFIG, GENESIS_STATE};

}  // namespace

int main(int argc, char** argv) {
    using namespace vardel;
    return run_program("vardel-beacon", [&] {
        if (argc != 3) throw Failure("usage: vardel-beacon CONFIG DIR");
        const std::string config_path = argv[1];
        // DIR is made ready first: a folder that cannot take the files fails before any key is
        // derived or signed.
        publish::Folder out(argv[2], FILES, publish::source_of(config_path));
        const config::Document config = config::Document::load_file(config_path);
        const beacon::ConsensusGenesis genesis = beacon::consensus_genesis(config);
        out.write(CHAIN_CONFIG, genesis.config_text);
        out.write(GENESIS_STATE, genesis.state_bytes());
        out.commit();
        return 0;
    });
}
