// windrel: prints the geth genesis document of the network that a YAML configuration describes.
#include "core/genesis/run.hpp"
#include "formats/geth/geth_format.hpp"

int main(int argc, char** argv) {
    return vardel::run_generator(vardel::geth::PROFILE, argc, argv);
}
