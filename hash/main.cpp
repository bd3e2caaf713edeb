// vardel-hash: prints the genesis block hash and state root of each genesis file named on the
// command line, in any of the three formats, and of a consensus genesis state and its config
// beside them, and whether they all describe the same chain.
#include <unistd.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/failure.hpp"
#include "core/program/program.hpp"
#include "hash/compare.hpp"
#include "hash/cross_layer.hpp"
#include "hash/genesis.hpp"

namespace {

constexpr std::string_view PROGRAM = "vardel-hash";

std::string summary_line(const std::string& path, const vardel::hash::Genesis& genesis) {
    using vardel::hex_text;
    const std::size_t count = genesis.state.accounts.size();
    return path + ": " + std::string(genesis.format) + " block " + hex_text(genesis.block_hash) +
           " state " + hex_text(genesis.state.root) + " (" + std::to_string(count) +
           (count == 1 ? " account)\n" : " accounts)\n") + "  " +
           vardel::hash::schedule_text(genesis.schedule) +
           (genesis.note.empty() ? "" : "; " + genesis.note) + "\n";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vardel::hash;
    const std::vector<std::string> paths(argv + 1, argv + argc);
    // The accounts and tries of a file take up to about its size in the heap.
    const vardel::HeapUse heap{.files = paths, .per_byte = 1};
    return vardel::run_program(
        PROGRAM,
        [&] {
            if (paths.empty())
                throw vardel::Failure("no genesis file named (usage: vardel-hash FILE...)");
            // Every file is read before anything is written: a failure leaves standard output
            // empty.
            std::vector<Genesis> files;
            std::vector<std::string> file_paths;
            ConsensusSide consensus;
            // The slots of one file are never compared.
            const Slots slots = paths.size() > 1 ? Slots::kept : Slots::dropped;
            std::string output;
            for (const std::string& path : paths) {
                InputFile input = read_input(path, slots);
                if (auto* genesis = std::get_if<Genesis>(&input)) {
                    output += summary_line(path, *genesis);
                    files.push_back(std::move(*genesis));
                    file_paths.push_back(path);
                } else {
                    output += consensus.add(path, std::move(input));
                }
            }
            consensus.check_complete(!files.empty());
            std::optional<std::string> difference;
            // One chain: the same genesis block, then the same forks and blob parameters.
            for (std::size_t i = 1; i < files.size() && !difference; ++i) {
                std::optional<std::string> found =
                    files[i].block_hash != files[0].block_hash
                        ? first_difference(files[0], files[i]).value_or("the block hashes differ")
                        : schedule_difference(files[0].schedule, file_paths[0], files[i].schedule,
                                              file_paths[i]);
                if (found)
                    difference = file_paths[i] + " differs from " + file_paths[0] + ": " + *found;
            }
            if (!difference)
                difference = consensus.first_difference(files.empty() ? nullptr : &files[0],
                                                        files.empty() ? "" : file_paths[0]);
            if (paths.size() > 1 && !difference) output += "same chain\n";
            vardel::write_all(STDOUT_FILENO, output);
            // The summaries stand; the difference is the diagnostic.
            if (difference) throw vardel::Failure(*difference);
            return 0;
        },
        heap);
}
