// Derives the addresses m/44'/60'/0'/0/0 .. N-1 of the development mnemonic with KeyTree and
// prints them one per line: the derivation part of a large premine without the rest of a run.
// Usage: derive_many [count]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/derivation/derivation.hpp"
#include "core/failure.hpp"

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
    try {
        vardel::derivation::KeyTree tree(
            "test test test test test test test test test test test junk", "");
        std::string out;
        out.reserve(static_cast<std::size_t>(count) * 43);
        for (long i = 0; i < count; ++i)
            out.append(tree.address("m/44'/60'/0'/0/" + std::to_string(i))).push_back('\n');
        std::fwrite(out.data(), 1, out.size(), stdout);
    } catch (const vardel::Failure& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}
