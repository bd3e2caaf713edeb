// ovalith: prints the chainspec genesis document of the network that a YAML configuration
// describes.
#include "core/genesis/run.hpp"
#include "formats/chainspec/chainspec_format.hpp"

int main(int argc, char** argv) {
    return vardel::run_generator(vardel::chainspec::PROFILE, argc, argv);
}
