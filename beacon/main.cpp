// vardel-beacon: the consensus-layer side of a devnet from the generators' configuration, the
// chain config (DIR/config.yaml) and the genesis state (DIR/genesis.ssz).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "beacon/chain_config.hpp"
#include "beacon/execution_header.hpp"
#include "beacon/genesis_state.hpp"
#include "beacon/validators.hpp"
#include "core/config/config.hpp"
#include "core/failure.hpp"
#include "core/program/program.hpp"

namespace {

using vardel::Failure;

constexpr std::string_view PROGRAM = "vardel-beacon";

/// Writes `bytes` to a new file at `path`, flushed to the disk. The file must not exist yet:
/// in a folder that others may write, a name made ready in advance (a link to another file)
/// is refused rather than followed.
void write_new_file(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) throw Failure("cannot create " + path + ": " + std::strerror(errno));
    try {
        vardel::write_all(fd, bytes);
    } catch (const Failure&) {
        const int error = errno;
        ::close(fd);
        throw Failure("cannot write " + path + ": " + std::strerror(error));
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0)
        throw Failure("cannot write " + path + ": " + std::strerror(errno));
}

/// Both files under temporary names first, then renamed into place: a run that fails leaves
/// neither, and a reader never sees one of them half written.
void write_both(const std::filesystem::path& dir, std::string_view config_text,
                std::string_view genesis_bytes) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) throw Failure("cannot create the folder " + dir.string() + ": " + error.message());
    const std::string suffix = ".tmp-" + std::to_string(::getpid());
    const std::string config_path = (dir / "config.yaml").string();
    const std::string genesis_path = (dir / "genesis.ssz").string();
    const std::string config_temp = config_path + suffix;
    const std::string genesis_temp = genesis_path + suffix;
    try {
        write_new_file(config_temp, config_text);
        write_new_file(genesis_temp, genesis_bytes);
        if (std::rename(genesis_temp.c_str(), genesis_path.c_str()) != 0)
            throw Failure("cannot write " + genesis_path + ": " + std::strerror(errno));
        if (std::rename(config_temp.c_str(), config_path.c_str()) != 0) {
            const int rename_error = errno;
            std::remove(genesis_path.c_str());
            throw Failure("cannot write " + config_path + ": " + std::strerror(rename_error));
        }
    } catch (const Failure&) {
        std::remove(config_temp.c_str());
        std::remove(genesis_temp.c_str());
        throw;
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vardel;
    return run_program(PROGRAM, [&] {
        if (argc != 3) throw Failure("usage: vardel-beacon CONFIG DIR");
        const config::Document config = config::Document::load_file(argv[1]);
        const network::Network network = beacon::custom_network(config);
        const beacon::ChainConfig chain = beacon::read_chain_config(network);
        const beacon::Withdrawals withdrawals = beacon::read_withdrawals(config);
        const consensus::ExecutionPayload block = beacon::execution_genesis_payload(network);
        const auto deposits = beacon::genesis_deposits(config, chain, withdrawals);
        const beacon::GenesisState state = beacon::build_genesis_state(chain, deposits, block);
        const ssz::Bytes genesis = beacon::serialize(state, chain);
        const std::string text = beacon::chain_config_text(chain);
        write_both(argv[2], text,
                   std::string_view(reinterpret_cast<const char*>(genesis.data()), genesis.size()));
        return 0;
    });
}
