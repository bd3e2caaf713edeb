// vardel-hash: prints the genesis block hash and state root of each genesis file named on the
// command line, in any of the three formats, and whether they all describe the same chain.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/failure.hpp"
#include "hash/compare.hpp"
#include "hash/genesis.hpp"

namespace {

constexpr std::string_view PROGRAM = "vardel-hash";

/// One line on standard error, whatever the message holds.
void print_diagnostic(std::string message) {
    for (char& c : message)
        if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(PROGRAM.size()), PROGRAM.data(),
                 message.c_str());
}

void write_standard_output(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw vardel::Failure(std::string("cannot write standard output: ") +
                                  std::strerror(errno));
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string summary_line(const std::string& path, const vardel::hash::Genesis& genesis) {
    using vardel::hash::hex_text;
    const std::size_t count = genesis.state.accounts.size();
    return path + ": " + std::string(genesis.format) + " block " + hex_text(genesis.block_hash) +
           " state " + hex_text(genesis.state.root) + " (" + std::to_string(count) +
           (count == 1 ? " account)\n" : " accounts)\n") + "  " +
           vardel::hash::schedule_text(genesis.schedule) + "\n";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vardel::hash;
    // A closed pipe is a failed write like any other: reported, exit status 1.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        if (argc < 2) throw vardel::Failure("no genesis file named (usage: vardel-hash FILE...)");
        const std::vector<std::string> paths(argv + 1, argv + argc);
        // Every file is read before anything is written: a failure leaves standard output empty.
        std::vector<Genesis> files;
        files.reserve(paths.size());
        for (const std::string& path : paths)
            files.push_back(read_genesis(path));

        std::string output;
        for (std::size_t i = 0; i < files.size(); ++i)
            output += summary_line(paths[i], files[i]);
        std::optional<std::string> difference;
        // One chain: the same genesis block, then the same forks and blob parameters.
        for (std::size_t i = 1; i < files.size() && !difference; ++i) {
            std::optional<std::string> found =
                files[i].block_hash != files[0].block_hash
                    ? first_difference(files[0], files[i]).value_or("the block hashes differ")
                    : schedule_difference(files[0].schedule, paths[0], files[i].schedule, paths[i]);
            if (found) difference = paths[i] + " differs from " + paths[0] + ": " + *found;
        }
        if (files.size() > 1 && !difference) output += "same chain\n";
        write_standard_output(output);
        if (!difference) return 0;
        print_diagnostic(std::move(*difference));
    } catch (const vardel::Failure& failure) {
        print_diagnostic(failure.what());
    } catch (const std::bad_alloc&) {
        print_diagnostic("out of memory");
    } catch (const std::exception& error) {
        print_diagnostic(error.what());
    }
    return 1;
}
