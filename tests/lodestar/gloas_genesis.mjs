// The Gloas genesis state as Lodestar's types and functions give it, for check.mjs.
//
// Lodestar 1.46's initializeBeaconStateFromEth1 builds a Gloas state as it builds Fulu's and then
// sets only the fork versions; and its in-memory view of that state keeps lists of the earlier
// forks' types (pendingDeposits, for one), so the root it reports is not the root of its own
// bytes. So the state is taken as bytes, loaded again under ssz.gloas.BeaconState, and each
// Gloas field filled from Lodestar's own pieces:
// - latestBlockHash: the execution genesis block's hash;
// - latestExecutionPayloadBid: the default bid with parentBlockHash that hash and
//   executionRequestsRoot the root of a default ssz.gloas.ExecutionRequests;
// - latestBlockHeader.bodyRoot: the root of a default ssz.gloas.BeaconBlockBody carrying that
//   bid;
// - executionPayloadAvailability all ones; builders, builderPendingWithdrawals and
//   payloadExpectedWithdrawals empty, builderPendingPayments and nextWithdrawalBuilderIndex
//   default;
// - the sync committees from getNextSyncCommittee at Gloas, proposerLookahead from
//   initializeProposerLookahead and ptcWindow from initializePtcWindow, on the cached state;
// - genesisValidatorsRoot: the root of the validators as ssz.gloas.Validators types them.

/// The expected genesis.ssz of a Gloas genesis, from the state initializeBeaconStateFromEth1
/// returned.
export function expectedGloasGenesis(lib, eth1State, blockHash) {
  const { ssz, transition, fulu, lodestarConfig, chainConfig, BitArray, params } = lib;
  const stateType = ssz.gloas.BeaconState;
  const state = stateType.deserializeToViewDU(eth1State.serialize());

  state.genesisValidatorsRoot = ssz.gloas.Validators.hashTreeRoot(state.validators.toValue());
  state.latestBlockHash = blockHash;
  const bid = {
    ...ssz.gloas.ExecutionPayloadBid.defaultValue(),
    parentBlockHash: blockHash,
    executionRequestsRoot: ssz.gloas.ExecutionRequests.hashTreeRoot(
      ssz.gloas.ExecutionRequests.defaultValue()),
  };
  state.latestExecutionPayloadBid = ssz.gloas.ExecutionPayloadBid.toViewDU(bid);
  const body = ssz.gloas.BeaconBlockBody.defaultValue();
  body.signedExecutionPayloadBid.message = bid;
  state.latestBlockHeader.bodyRoot = ssz.gloas.BeaconBlockBody.hashTreeRoot(body);
  const fields = ssz.gloas.BeaconState.fields;
  state.executionPayloadAvailability = fields.executionPayloadAvailability.toViewDU(
    BitArray.fromBoolArray(Array(params.SLOTS_PER_HISTORICAL_ROOT).fill(true)));
  for (const name of ['builders', 'nextWithdrawalBuilderIndex', 'builderPendingPayments',
    'builderPendingWithdrawals', 'payloadExpectedWithdrawals']) {
    const type = fields[name];
    state[name] = type.isBasic ? type.defaultValue() : type.defaultViewDU();
  }
  state.commit();

  const cached = transition.createCachedBeaconState(state, {
    config: lodestarConfig.createBeaconConfig(chainConfig, state.genesisValidatorsRoot),
    pubkeyCache: transition.createPubkeyCache(),
  });
  const active = transition.getActiveValidatorIndices(cached, 0);
  const { syncCommittee } = transition.getNextSyncCommittee(
    params.ForkSeq.gloas, cached, active, cached.epochCtx.effectiveBalanceIncrements);
  cached.currentSyncCommittee = ssz.altair.SyncCommittee.toViewDU(syncCommittee);
  cached.nextSyncCommittee = ssz.altair.SyncCommittee.toViewDU(syncCommittee);
  cached.proposerLookahead = ssz.fulu.ProposerLookahead.toViewDU(fulu.initializeProposerLookahead(cached));
  cached.ptcWindow = ssz.gloas.PtcWindow.toViewDU(transition.initializePtcWindow(cached));
  cached.commit();
  return cached.serialize();
}

/// The fields of two Gloas states that differ, each with the first byte where they part.
export function differingFields(ssz, expected, written) {
  const stateType = ssz.gloas.BeaconState;
  const ours = stateType.deserialize(written);
  const theirs = stateType.deserialize(expected);
  const found = [];
  for (const [name, fieldType] of Object.entries(stateType.fields)) {
    const a = fieldType.serialize(theirs[name]);
    const b = fieldType.serialize(ours[name]);
    if (Buffer.from(a).equals(Buffer.from(b))) continue;
    let at = 0;
    while (at < Math.min(a.length, b.length) && a[at] === b[at]) at++;
    found.push(`${name} (from byte ${at}: Lodestar ${a.length} bytes, genesis.ssz ${b.length})`);
  }
  return found;
}

/// The genesis block as the clients build it from the state (an empty Gloas body carrying the
/// state's bid, the state's root), against the state's latest block header with its state root
/// filled, as persistAnchorState compares them. Returns [block root, header root].
export function genesisBlockRoots(ssz, written) {
  const state = ssz.gloas.BeaconState.deserialize(written);
  const stateRoot = ssz.gloas.BeaconState.hashTreeRoot(state);
  const block = ssz.gloas.BeaconBlock.defaultValue();
  block.body.signedExecutionPayloadBid.message = state.latestExecutionPayloadBid;
  block.stateRoot = stateRoot;
  // Field by field: a spread would copy the root that the types cache on a value object.
  const { slot, proposerIndex, parentRoot, bodyRoot } = state.latestBlockHeader;
  const header = { slot, proposerIndex, parentRoot, stateRoot, bodyRoot };
  return [ssz.gloas.BeaconBlock.hashTreeRoot(block), ssz.phase0.BeaconBlockHeader.hashTreeRoot(header)];
}
