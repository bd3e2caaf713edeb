// The configuration loader alone: the file read into a configuration document (libyaml's
// events, the tree, the typing of scalars, the repeated-key check), and nothing of a generator.
// Prints the number of top-level keys. Usage: config_load FILE
#include <cstdio>
#include <exception>

#include "core/config/config.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: config_load FILE\n", stderr);
        return 2;
    }
    try {
        const vardel::config::Document document = vardel::config::Document::load_file(argv[1]);
        std::printf("%zu top-level keys\n", document.root().members().size());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}
