/*
 * Builds a made-up BeaconState by giving its fixed-length vectors the sizes that
 * BeaconState::ssz_fields declares for the same Shape. A default std::vector is empty while an SSZ
 * vector has a fixed length, so a vector added there, or a length changed there, has to be matched
 * here.
 */
#include "core/consensus/state.hpp"

namespace vardel::consensus {

BeaconState empty_state(const Shape& shape, std::size_t validators) {
    const PresetValues& p = shape.values();
    BeaconState state;
    state.block_roots.resize(p.slots_per_historical_root);
    state.state_roots.resize(p.slots_per_historical_root);
    state.randao_mixes.resize(p.epochs_per_historical_vector);
    state.slashings.resize(p.epochs_per_slashings_vector);
    state.justification_bits.resize(JUSTIFICATION_BITS_LENGTH);
    state.current_sync_committee.pubkeys.resize(p.sync_committee_size);
    state.next_sync_committee.pubkeys.resize(p.sync_committee_size);
    // Covers the slots of the current epoch and the next: (1 + 1) * 32 = 64 entries on mainnet, 16
    // on minimal.
    if (shape.from(Fork::fulu))
        state.proposer_lookahead.resize((MIN_SEED_LOOKAHEAD + 1) * p.slots_per_epoch);
    if (shape.from(Fork::gloas)) {
        state.execution_payload_availability.resize(p.slots_per_historical_root);
        state.builder_pending_payments.resize(2 * p.slots_per_epoch);
        // assign, not resize, since the inner vectors need a length too: on mainnet (2 + 1) * 32 =
        // 96 committees of 512 zero indices.
        state.ptc_window.assign((2 + MIN_SEED_LOOKAHEAD) * p.slots_per_epoch,
                                PayloadTimelinessCommittee(p.ptc_size));
    }
    // These validators keep their default epochs of FAR_FUTURE_EPOCH and an effective balance of
    // zero, so they are not active, although their entries in balances hold 32 ETH.
    state.validators.resize(validators);
    state.balances.assign(validators, MIN_ACTIVATION_BALANCE);
    // The lists per validator are indexed like the registry and have to keep its length.
    state.previous_epoch_participation.resize(validators);
    state.current_epoch_participation.resize(validators);
    state.inactivity_scores.resize(validators);
    return state;
}

}  // namespace vardel::consensus
