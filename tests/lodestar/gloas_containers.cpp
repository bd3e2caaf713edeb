// Prints, as JSON, Gloas containers that hold something in every list core/consensus declares,
// with their serialisation and root, for Lodestar to read back (gloas_containers.mjs):
//
//   gloas_containers mainnet|minimal > cases.json
//
// {"preset": P, "cases": [{"type", "bytes", "root"}]}, `type` the name of the container in
// Lodestar's ssz.gloas. The genesis state's lists are all empty; these values fill the
// progressive lists and containers of a block body (attestations, slashings, payload
// attestations, the bid's blob commitments, the builders' requests) and of the state (builders,
// their pending withdrawals, the expected withdrawals).
#include <iostream>
#include <string>
#include <string_view>

#include "core/consensus/consensus.hpp"
#include "tests/derivation/hex.hpp"

namespace {

using namespace vardel::consensus;
namespace ssz = vardel::ssz;

/// A byte array whose bytes count up from `first`, so that no two fields hold the same value.
template <typename Array>
Array counting(std::uint8_t first) {
    // Bytes wrap past 255: a 96-byte signature from 181 reaches 255 at index 74 and goes on with 0
    // at index 75.
    Array out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>(first + i);
    return out;
}

// Both checkpoint epochs come from the slot by a fixed division by 8, whatever the preset: slot 9
// gives source epoch 1 and target epoch 2, slots 3 and 4 both give 0 and 1. The roots start at 3,
// 40 and 80, far enough apart that their 32-byte runs share no byte.
AttestationData attestation_data(std::uint64_t slot) {
    AttestationData data;
    data.slot = slot;
    data.index = 0;
    data.beacon_block_root = counting<Root>(3);
    data.source = {slot / 8, counting<Root>(40)};
    data.target = {slot / 8 + 1, counting<Root>(80)};
    return data;
}

// Starts from the empty body of the shape and overwrites fields, so what is not set here keeps its
// value from `empty_block_body`. The signatures are counting bytes that sign nothing; the body is
// for encoding and hashing, not for a state transition.
BeaconBlockBody filled_body(const Shape& shape) {
    BeaconBlockBody body = empty_block_body(shape);
    body.randao_reveal = counting<BLSSignature>(1);
    body.graffiti = counting<Root>(7);

    Attestation attestation;
    attestation.aggregation_bits = {true, false, true, true, false, true};
    attestation.data = attestation_data(9);
    attestation.signature = counting<BLSSignature>(11);
    // The preset fixes the length of these bits, so they are sized before bit 1 is set; the write
    // needs at least two committees per slot.
    attestation.committee_bits.assign(shape.values().max_committees_per_slot, false);
    attestation.committee_bits[1] = true;
    body.attestations = {attestation, attestation};

    AttesterSlashing slashing;
    // Validator 5 stands in both index lists. The two attestations differ in slot, 3 and 4, but
    // share source and target.
    slashing.attestation_1 = {{2, 5, 7}, attestation_data(3), counting<BLSSignature>(21)};
    slashing.attestation_2 = {{5}, attestation_data(4), counting<BLSSignature>(31)};
    body.attester_slashings = {slashing};

    SignedVoluntaryExit exit;
    exit.message = {2, 17};
    exit.signature = counting<BLSSignature>(41);
    body.voluntary_exits = {exit};

    // Set by index with no `assign` before it, so this relies on `empty_block_body` having sized
    // the bits.
    body.sync_aggregate.sync_committee_bits[0] = true;

    // A reference, so the lines below write into the body itself; a copy would leave the body's
    // bid empty.
    ExecutionPayloadBid& bid = body.signed_execution_payload_bid.message;
    bid.parent_block_hash = counting<Root>(51);
    bid.block_hash = counting<Root>(61);
    bid.fee_recipient = counting<ExecutionAddress>(71);
    bid.gas_limit = 60'000'000;
    bid.builder_index = 3;
    bid.slot = 10;
    bid.value = 123'456;
    bid.execution_payment = 7;
    bid.blob_kzg_commitments = {counting<KZGCommitment>(81), counting<KZGCommitment>(91)};
    bid.execution_requests_root = counting<Root>(101);
    body.signed_execution_payload_bid.signature = counting<BLSSignature>(111);

    PayloadAttestation payload_attestation;
    // Sized from the preset first, as the committee bits are; bit 2 needs a `ptc_size` of at least
    // 3.
    payload_attestation.aggregation_bits.assign(shape.values().ptc_size, false);
    payload_attestation.aggregation_bits[2] = true;
    payload_attestation.data = {counting<Root>(121), 9, true, false};
    payload_attestation.signature = counting<BLSSignature>(131);
    body.payload_attestations = {payload_attestation};

    ExecutionRequests& requests = body.parent_execution_requests;
    // In these three lists the outer braces are the list and the inner ones its single element,
    // with members in declaration order.
    requests.withdrawals = {{counting<ExecutionAddress>(141), counting<BLSPubkey>(151), 5}};
    requests.builder_deposits = {{counting<BLSPubkey>(161), counting<Root>(171), 32'000'000'000,
                                  counting<BLSSignature>(181)}};
    requests.builder_exits = {{counting<ExecutionAddress>(191), counting<BLSPubkey>(201)}};
    return body;
}

// Vectors whose length the preset fixes are filled with `assign`, since SSZ writes no length for
// them and the reader expects exactly the preset's count. Lists get a few literal elements. Fields
// not named here keep the defaults of BeaconState.
BeaconState filled_state(const Shape& shape) {
    const PresetValues& p = shape.values();
    BeaconState state;
    state.block_roots.assign(p.slots_per_historical_root, Root{});
    state.state_roots = state.block_roots;
    state.randao_mixes.assign(p.epochs_per_historical_vector, counting<Root>(9));
    state.slashings.assign(p.epochs_per_slashings_vector, 0);
    state.justification_bits.assign(JUSTIFICATION_BITS_LENGTH, false);
    state.current_sync_committee.pubkeys.assign(p.sync_committee_size, counting<BLSPubkey>(1));
    state.next_sync_committee = state.current_sync_committee;
    Validator validator;
    validator.pubkey = counting<BLSPubkey>(5);
    validator.effective_balance = 32'000'000'000;
    // Three validators, so the balances, both participation lists and the inactivity scores below
    // hold three entries each; change them together.
    state.validators = {validator, validator, validator};
    state.balances = {1, 2, 3};
    state.previous_epoch_participation = {1, 3, 7};
    state.current_epoch_participation = {0, 1, 0};
    state.inactivity_scores = {0, 4, 0};
    state.pending_deposits = {{counting<BLSPubkey>(7), counting<Root>(8), 9, {}, 10}};
    // One proposer per slot for the current epoch and the lookahead: with a lookahead of 1, 64
    // entries on mainnet and 16 on minimal. Each names validator 2, the last of the three.
    state.proposer_lookahead.assign((MIN_SEED_LOOKAHEAD + 1) * p.slots_per_epoch, 2);
    state.builders = {
        {counting<BLSPubkey>(11), 1, counting<ExecutionAddress>(21), 64, 0, FAR_FUTURE_EPOCH}};
    state.execution_payload_availability.assign(p.slots_per_historical_root, true);
    // A single cleared bit among set ones makes a wrong bit order visible in the bytes and in the
    // root.
    state.execution_payload_availability[5] = false;
    // Two epochs of slots, all default but entry 1.
    state.builder_pending_payments.assign(2 * p.slots_per_epoch, {});
    state.builder_pending_payments[1] = {7, {counting<ExecutionAddress>(31), 8, 0}, 2};
    state.builder_pending_withdrawals = {{counting<ExecutionAddress>(41), 9, 0}};
    state.latest_execution_payload_bid.blob_kzg_commitments = {counting<KZGCommitment>(51)};
    state.payload_expected_withdrawals = {{4, 1, counting<ExecutionAddress>(61), 99}};
    // One row per slot over three epochs when the lookahead is 1, so 96 rows on mainnet and 24 on
    // minimal, each with `ptc_size` members.
    state.ptc_window.assign((2 + MIN_SEED_LOOKAHEAD) * p.slots_per_epoch,
                            std::vector<std::uint64_t>(p.ptc_size, 1));
    return state;
}

// `Type` is deduced from the first argument alone and fixes the value's type. `name` goes into the
// JSON unescaped, and `last` leaves out the comma that would otherwise follow the object.
template <typename Type>
void print_case(std::string_view name, const Type& type, const typename Type::Value& value,
                bool last) {
    using vardel::derivation::test::to_hex;
    std::cout << R"({"type":")" << name << R"(","bytes":"0x)" << to_hex(ssz::serialize(type, value))
              << R"(","root":"0x)" << to_hex(type.root(value)) << R"("})" << (last ? "" : ",");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: gloas_containers mainnet|minimal\n";
        return 2;
    }
    const std::string preset = argv[1];
    const Shape shape =
        shape_of(Fork::gloas, preset == "mainnet" ? Preset::mainnet : Preset::minimal);
    std::cout << R"({"preset":")" << preset << R"(","cases":[)";
    print_case("BeaconBlockBody", BeaconBlockBodyType{shape}, filled_body(shape), false);
    // These requests are also inside the body above; on their own, a mismatch in them can be told
    // from one elsewhere in the body.
    print_case("ExecutionRequests", ssz::Container<ExecutionRequests, Shape>{shape},
               filled_body(shape).parent_execution_requests, false);
    print_case("BeaconState", BeaconStateType{shape}, filled_state(shape), true);
    std::cout << "]}\n";
    return 0;
}
