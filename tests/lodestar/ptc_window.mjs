// Lodestar (@lodestar/state-transition) recomputes the genesis committees of beacon/committees.
//
//   node ptc_window.mjs PACKAGES CASES.json
//
// CASES.json is what tests/lodestar/ptc_window.cpp prints for one preset. For each case a Gloas
// BeaconState (ssz.gloas) holds the validators with the effective balances given, those of
// 32 ETH or more active from epoch 0 and the others never, and the RANDAO mix in every slot of randao_mixes; then
// - computeEpochShuffling gives the beacon committees of epochs 0 and 1, and
// - initializePtcWindow gives the PTC window,
// and both must equal the case's. initializePtcWindow reads only the epoch, the shuffling cache
// and the effective balance increments of the state's epoch context, so the state carries just
// those (a cached state would also need valid public keys). One line per check, then
// "N passed, N failed".
import { readFileSync } from 'node:fs';

import { load } from './packages.mjs';

const [packages, casesPath] = process.argv.slice(2);
const input = JSON.parse(readFileSync(casesPath, 'utf8'));
// Lodestar fixes its preset when its params load.
process.env.LODESTAR_PRESET = input.preset;

const { ssz } = await load(packages, '@lodestar/types');
const params = await load(packages, '@lodestar/params');
const transition = await load(packages, '@lodestar/state-transition');

let passed = 0;
let failed = 0;
function check(name, ok, detail = '') {
  console.log((ok ? 'ok   ' : 'FAIL ') + name + (ok ? '' : ': ' + detail));
  ok ? passed++ : failed++;
}

// The first place where two nested arrays of indexes differ, or '' when they are equal.
function difference(ours, theirs, where = '') {
  if (typeof ours === 'number' || typeof theirs === 'number')
    return ours === theirs ? '' : `${where}: vardel ${ours}, Lodestar ${theirs}`;
  if (ours.length !== theirs.length)
    return `${where}: vardel has ${ours.length} entries, Lodestar ${theirs.length}`;
  for (let i = 0; i < ours.length; i++) {
    const found = difference(ours[i], theirs[i], `${where}[${i}]`);
    if (found) return found;
  }
  return '';
}
const plain = (value) => (typeof value === 'number' ? value : Array.from(value, plain));

for (const { name, count, balances_eth: balances, mix, committees, ptc_window: window } of input.cases) {
  const label = `${input.preset}, ${name}`;
  const state = ssz.gloas.BeaconState.defaultViewDU();
  for (let i = 0; i < count; i++) {
    const validator = ssz.phase0.Validator.defaultValue();
    validator.effectiveBalance = balances[i] * params.EFFECTIVE_BALANCE_INCREMENT;
    const active = validator.effectiveBalance >= params.MIN_ACTIVATION_BALANCE;
    validator.activationEligibilityEpoch = active ? 0 : params.FAR_FUTURE_EPOCH;
    validator.activationEpoch = active ? 0 : params.FAR_FUTURE_EPOCH;
    validator.exitEpoch = params.FAR_FUTURE_EPOCH;
    validator.withdrawableEpoch = params.FAR_FUTURE_EPOCH;
    state.validators.push(ssz.phase0.Validator.toViewDU(validator));
  }
  const mixBytes = new Uint8Array(Buffer.from(mix.replace(/^0x/, ''), 'hex'));
  for (let i = 0; i < params.EPOCHS_PER_HISTORICAL_VECTOR; i++) state.randaoMixes.set(i, mixBytes);
  state.commit();
  state.epochCtx = {
    epoch: 0,
    getShufflingAtEpochOrNull: () => null,
    effectiveBalanceIncrements: Uint16Array.from(balances),
  };

  for (let epoch = 0; epoch <= params.MIN_SEED_LOOKAHEAD; epoch++) {
    const active = transition.getActiveValidatorIndices(state, epoch);
    const shuffling = transition.computeEpochShuffling(state, active, epoch);
    const found = difference(committees[epoch], plain(shuffling.committees), 'committees');
    check(`${label}: beacon committees of epoch ${epoch}`, found === '', found);
  }
  const lodestarWindow = plain(transition.initializePtcWindow(state));
  const found = difference(window, lodestarWindow, 'ptc_window');
  check(`${label}: PTC window`, found === '', found);
  const rows = (2 + params.MIN_SEED_LOOKAHEAD) * params.SLOTS_PER_EPOCH;
  check(`${label}: PTC window of ${rows} slots of ${params.PTC_SIZE}`,
        window.length === rows && window.every((row) => row.length === params.PTC_SIZE),
        `${window.length} rows`);
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
