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

consensus::BeaconState synthetic_state(const consensus::PresetValues& preset, std::size_t count) {
    consensus::BeaconState state;
    state.block_roots.resize(preset.slots_per_historical_root);
    state.state_roots.resize(preset.slots_per_historical_root);
    state.randao_mixes.resize(preset.epochs_per_historical_vector);
    state.slashings.resize(preset.epochs_per_slashings_vector);
    state.justification_bits.resize(consensus::JUSTIFICATION_BITS_LENGTH);
    state.current_sync_committee.pubkeys.resize(preset.sync_committee_size);
    state.next_sync_committee.pubkeys.resize(preset.sync_committee_size);
    state.proposer_lookahead.resize((consensus::MIN_SEED_LOOKAHEAD + 1) * preset.slots_per_epoch);
    state.validators.resize(count);
    state.balances.assign(count, consensus::MIN_ACTIVATION_BALANCE);
    state.previous_epoch_participation.resize(count);
    state.current_epoch_participation.resize(count);
    state.inactivity_scores.resize(count);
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
    const consensus::BeaconState state = synthetic_state(shape.values(), count);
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
