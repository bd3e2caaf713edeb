// Serialises and hashes a mainnet Fulu BeaconState of N validators (synthetic keys: no BLS work)
// and prints the output size, the memory the serialisation adds beyond the state itself (the
// high-water mark of the resident set, reset before it), and the time of each step. The state
// is written straight into one buffer of its computed size, so the addition is the output's
// size; the root takes no copy of the serialised fields.
// Usage: state_memory [validators]   (default 1,500,000: some 210 MB of genesis.ssz)
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "core/consensus/consensus.hpp"

namespace {

using namespace vardel;

/// A line of /proc/self/status in kB: VmRSS (now) or VmHWM (the high-water mark).
long status_kb(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    return 0;
}

consensus::BeaconState synthetic_state(const consensus::Shape& shape, std::size_t count) {
    consensus::BeaconState state = consensus::empty_state(shape, count);
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t b = 0; b < sizeof i; ++b)
            state.validators[i].pubkey[b] = static_cast<std::uint8_t>(i >> (8 * b));
    return state;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::stoul(argv[1]) : 1'500'000;
    const consensus::Shape shape =
        consensus::shape_of(consensus::Fork::fulu, consensus::Preset::mainnet);
    const consensus::BeaconState state = synthetic_state(shape, count);
    const consensus::BeaconStateType type{shape};

    std::ofstream("/proc/self/clear_refs") << "5";  // resets VmHWM to the resident set
    const long before = status_kb("VmRSS");
    auto start = std::chrono::steady_clock::now();
    const ssz::Bytes bytes = ssz::serialize(type, state);
    const double serialise_seconds = seconds_since(start);
    const long after_serialise = status_kb("VmHWM");
    start = std::chrono::steady_clock::now();
    const ssz::Root root = type.root(state);
    const double root_seconds = seconds_since(start);
    const long after_root = status_kb("VmHWM");

    const double output_kb = static_cast<double>(bytes.size()) / 1024;
    std::printf("validators %zu, genesis state %zu bytes, state in memory %ld kB\n", count,
                bytes.size(), before);
    std::printf("serialise: %.2f s, adds %ld kB (%.2f x the output)\n", serialise_seconds,
                after_serialise - before,
                static_cast<double>(after_serialise - before) / output_kb);
    std::printf("hash tree root: %.2f s, adds %ld kB; root %02x%02x...\n", root_seconds,
                after_root - after_serialise, root[0], root[1]);
    return 0;
}
