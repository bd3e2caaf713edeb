// quarnel: prints the besu genesis document of the network that a YAML configuration describes.
#include "core/genesis/run.hpp"
#include "formats/besu/besu_format.hpp"

int main(int argc, char** argv) {
    return vardel::run_generator(vardel::besu::PROFILE, argc, argv);
}
