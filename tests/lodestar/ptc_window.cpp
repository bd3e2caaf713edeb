// Prints, as JSON, the genesis committees that beacon/committees computes for a preset, for
// Lodestar to recompute (ptc_window.mjs):
//
//   ptc_window mainnet|minimal > cases.json
//
// {"preset": P, "cases": [{"name", "count", "balances_eth", "mix", "committees", "ptc_window"}]}
// with `balances_eth` the effective balance of each validator in ETH (those of 32 ETH or more
// active from genesis, the others never), `mix` the RANDAO mix of every epoch as hex,
// `committees[epoch][slot][index]` the beacon committees of epochs 0 and 1 and `ptc_window` the
// genesis PTC window, one row per slot.
#include <cryptopp/sha.h>

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "beacon/committees.hpp"
#include "tests/derivation/hex.hpp"

namespace {

using namespace vardel::beacon;

struct Case {
    const char* name;
    std::uint64_t count;
    std::uint64_t compounding_every;  ///< every such validator holds 2048 ETH, the others 32
    std::uint64_t inactive_every;     ///< every such validator holds 16 ETH and is not active
};

// 64 validators leave the minimal preset two committees a slot and mainnet one; 1,000 fill the
// minimal preset's four and leave mainnet's slots with about 31 members each.
constexpr Case CASES[] = {
    {"64 validators, every third at 2048 ETH", 64, 3, 0},
    {"1000 validators, every seventh at 2048 ETH, every eleventh at 16 ETH", 1000, 7, 11},
    {"1000 validators at 32 ETH", 1000, 0, 0},
};

template <typename Range>
void print_indexes(const Range& indexes) {
    std::cout << '[';
    const char* separator = "";
    for (const std::uint64_t index : indexes) {
        std::cout << separator << index;
        separator = ",";
    }
    std::cout << ']';
}

void print_case(const Case& c, const PresetValues& preset, const CommitteeSizes& sizes) {
    std::vector<std::uint64_t> active;
    std::vector<std::uint64_t> balances;
    for (std::uint64_t i = 0; i < c.count; ++i) {
        const bool compounding = c.compounding_every != 0 && i % c.compounding_every == 0;
        const bool inactive = !compounding && c.inactive_every != 0 && i % c.inactive_every == 0;
        balances.push_back((compounding ? 2048 : inactive ? 16 : 32) * GWEI_PER_ETH);
        if (!inactive) active.push_back(i);
    }
    vardel::ssz::Root mix;
    const std::string_view name = c.name;
    CryptoPP::SHA256().CalculateDigest(
        mix.data(), reinterpret_cast<const CryptoPP::byte*>(name.data()), name.size());

    std::cout << R"({"name":")" << c.name << R"(","count":)" << c.count << R"(,"balances_eth":[)";
    for (std::uint64_t i = 0; i < c.count; ++i)
        std::cout << (i == 0 ? "" : ",") << balances[i] / GWEI_PER_ETH;
    std::cout << R"(],"mix":")"
              << "0x" + vardel::derivation::test::to_hex(mix) << R"(","committees":[)";
    for (std::uint64_t epoch = 0; epoch <= vardel::consensus::MIN_SEED_LOOKAHEAD; ++epoch) {
        const EpochCommittees committees(active, mix, epoch, preset, sizes);
        std::cout << (epoch == 0 ? "[" : ",[");
        for (std::uint64_t slot = epoch * preset.slots_per_epoch;
             slot < (epoch + 1) * preset.slots_per_epoch; ++slot) {
            std::cout << (slot % preset.slots_per_epoch == 0 ? "[" : ",[");
            for (std::uint64_t index = 0; index < committees.count_per_slot(); ++index) {
                if (index != 0) std::cout << ',';
                print_indexes(committees.committee(slot, index));
            }
            std::cout << ']';
        }
        std::cout << ']';
    }
    std::cout << R"(],"ptc_window":[)";
    const PtcWindow window = genesis_ptc_window(active, balances, mix, preset, sizes);
    for (std::size_t row = 0; row < window.size(); ++row) {
        if (row != 0) std::cout << ',';
        print_indexes(window[row]);
    }
    std::cout << "]}";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string preset_name = argc == 2 ? argv[1] : "";
    if (preset_name != "mainnet" && preset_name != "minimal") {
        std::cerr << "usage: ptc_window mainnet|minimal\n";
        return 2;
    }
    const Preset preset = preset_name == "mainnet" ? Preset::mainnet : Preset::minimal;
    std::cout << R"({"preset":")" << preset_name << R"(","cases":[)";
    const char* separator = "";
    for (const Case& c : CASES) {
        std::cout << separator;
        print_case(c, preset_values(preset), committee_sizes(preset));
        separator = ",";
    }
    std::cout << "]}\n";
}
