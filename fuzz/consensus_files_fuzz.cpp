// vardel-hash's consensus readers on arbitrary bytes: a BeaconState, found by its layout, and a
// chain config. Every input must read or throw Failure in one line, never crash, hang or leak;
// what reads is summarised and compared with an execution genesis without failing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "core/failure.hpp"
#include "hash/consensus_files.hpp"
#include "hash/cross_layer.hpp"

namespace {

void check_message(std::string_view message) {
    if (message.empty() || message.find('\n') != std::string_view::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vardel::hash;
    const std::span bytes(data, size);
    ConsensusSide side;
    try {
        const ConsensusState state = read_state(bytes, "a.ssz");
        if (!has_state_layout(bytes)) std::abort();
        side.add("a.ssz", state);
    } catch (const vardel::Failure& failure) {
        check_message(failure.what());
    }
    try {
        side.add("a.yaml",
                 read_consensus_config(std::string_view(reinterpret_cast<const char*>(data), size),
                                       "a.yaml"));
    } catch (const vardel::Failure& failure) {
        check_message(failure.what());
    }
    const Genesis execution;
    if (const auto difference = side.first_difference(&execution, "a.json"))
        check_message(*difference);
    return 0;
}
