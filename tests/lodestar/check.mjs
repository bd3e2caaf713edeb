// Lodestar, a consensus client written in TypeScript, judges vardel-beacon's output.
//
//   node check.mjs PACKAGES BIN_DIR CONFIG.yaml
//
// For the configuration, vardel-beacon writes config.yaml and genesis.ssz into a new folder, and:
// - Lodestar reads config.yaml (chainConfigFromJson) and its fork versions and epochs, genesis
//   delay, slot duration, blob limits and BPO schedule are those of the configuration (versions
//   not configured derived from the genesis version, the first byte the fork's position), and
//   the request limits derived from the blob maxima and the churn are written and agree;
// - Lodestar builds the genesis state itself (initializeBeaconStateFromEth1, and at Fulu
//   initializeProposerLookahead; at Gloas each Gloas field filled from Lodestar's types and
//   functions, gloas_genesis.mjs) from deposits that it derives and signs with its own key
//   libraries (@chainsafe/bls-keygen, @chainsafe/blst) and from windrel's genesis block, whose
//   hash and state root vardel-hash gives: its SSZ bytes equal genesis.ssz (at Gloas the fields
//   that differ are named) and so do the roots;
// - at Gloas, the genesis block as the clients build it (an empty body carrying the state's bid,
//   the state's root) has the root of the state's latest block header with its state root;
// - genesis.ssz read under that config is a valid genesis state (isValidGenesisState), and one
//   epoch of slots runs on it; its execution header's block hash and timestamp are windrel's
//   block's, and the first keys are the ones @chainsafe/bls-keygen derives;
// - windrel's blob-carrying forks (cancun, prague, osaka, bpoN) come at the consensus forks'
//   times (deneb, electra, fulu, the BLOB_SCHEDULE entries) with the same maxima.
//
//   node check.mjs PACKAGES BIN_DIR CONFIG.yaml --lodestar-only DIR
//     only builds Lodestar's genesis state from DIR/config.yaml (as vardel-beacon wrote it) and
//     writes it to DIR/lodestar-genesis.ssz: the side of the benchmark (bench/beacon/run.sh) that
//     a user would otherwise run.
//
// The preset is the configuration's (Lodestar fixes it when its params load, so the packages are
// imported only once it is known). Prints one line per check, then "N passed, N failed".
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { checks } from './packages.mjs';

import { differingFields, expectedGloasGenesis, genesisBlockRoots } from './gloas_genesis.mjs';

const [packages, binDir, configPath, option, lodestarDir] = process.argv.slice(2);
const lodestarOnly = option === '--lodestar-only';
const require = createRequire(join(packages, 'package.json'));
// The packages' own entry points: they are ES modules, which require.resolve does not find.
function load(name) {
  const dir = join(packages, 'node_modules', name);
  const manifest = JSON.parse(readFileSync(join(dir, 'package.json'), 'utf8'));
  let entry = manifest.exports?.['.'] ?? manifest.exports ?? manifest.main ?? 'index.js';
  while (typeof entry === 'object') entry = entry.import ?? entry.default ?? entry.require;
  return import(pathToFileURL(join(dir, entry)).href);
}
const yaml = require('js-yaml');

const { check, finish } = checks();
const hex = (bytes) => '0x' + Buffer.from(bytes).toString('hex');
const bytes = (text) => new Uint8Array(Buffer.from(text.replace(/^0x/, ''), 'hex'));
const equal = (a, b) => Buffer.from(a).equals(Buffer.from(b));

function run(program, args) {
  const result = spawnSync(join(binDir, program), args, { encoding: 'buffer' });
  if (result.status !== 0) throw new Error(`${program} ${args.join(' ')}: ${result.stderr}`);
  return result.stdout.toString();
}

const input = yaml.load(readFileSync(configPath, 'utf8'));
const preset = input.preset_base === 'minimal' ? 'minimal' : 'mainnet';
process.env.LODESTAR_PRESET = preset;

const { ssz } = await load('@lodestar/types');
const params = await load('@lodestar/params');
const lodestarConfig = await load('@lodestar/config');
const transition = await load('@lodestar/state-transition');
const fulu = await import(
  pathToFileURL(join(packages, 'node_modules/@lodestar/state-transition/lib/util/fulu.js')).href
);
const { deriveKeyFromMnemonic, deriveEth2ValidatorKeys } = await load('@chainsafe/bls-keygen');
const { SecretKey } = await load('@chainsafe/blst');
const { Tree } = await load('@chainsafe/persistent-merkle-tree');
const { BitArray } = await load('@chainsafe/ssz');

const out = lodestarOnly ? lodestarDir : mkdtempSync(join(tmpdir(), 'vardel-beacon-'));
try {
  if (!lodestarOnly) run('vardel-beacon', [configPath, out]);
  const name = configPath.split('/').pop();

  // ---- config.yaml as Lodestar reads it.
  const json = yaml.load(readFileSync(join(out, 'config.yaml'), 'utf8'), {
    schema: yaml.FAILSAFE_SCHEMA,
  });
  const chainConfig = lodestarConfig.chainConfigFromJson(json);
  const config = lodestarConfig.createChainForkConfig(chainConfig);
  const FAR = Infinity;
  const version = (text) => bytes(typeof text === 'number' ? text.toString(16).padStart(8, '0') : text);
  const genesisVersion = version(input.genesis_fork_version);
  const forks = ['altair', 'bellatrix', 'capella', 'deneb', 'electra', 'fulu', 'gloas'];
  const epochOf = (fork) =>
    fork === 'altair' || fork === 'bellatrix' ? 0 : input[`${fork}_fork_epoch`] ?? FAR;
  const configProblems = [];
  const expect = (key, actual, wanted) => {
    const same = actual instanceof Uint8Array ? equal(actual, wanted) : actual === wanted;
    if (!same) configProblems.push(`${key} ${actual instanceof Uint8Array ? hex(actual) : actual}, not ${wanted instanceof Uint8Array ? hex(wanted) : wanted}`);
  };
  expect('GENESIS_FORK_VERSION', config.GENESIS_FORK_VERSION, genesisVersion);
  forks.forEach((fork, i) => {
    const key = fork.toUpperCase();
    const derived = Uint8Array.from(genesisVersion);
    derived[0] = (i + 2) * 0x10;
    const configured = input[`${fork}_fork_version`];
    expect(`${key}_FORK_VERSION`, config[`${key}_FORK_VERSION`], configured === undefined ? derived : version(configured));
    expect(`${key}_FORK_EPOCH`, config[`${key}_FORK_EPOCH`], epochOf(fork));
  });
  expect('GENESIS_DELAY', config.GENESIS_DELAY, input.genesis_delay);
  expect('MIN_GENESIS_TIME', config.MIN_GENESIS_TIME, input.genesis_timestamp);
  expect('SECONDS_PER_SLOT', config.SECONDS_PER_SLOT, input.slot_duration_in_seconds);
  expect('SLOT_DURATION_MS', config.SLOT_DURATION_MS, input.slot_duration_in_seconds * 1000);
  expect('DEPOSIT_CHAIN_ID', config.DEPOSIT_CHAIN_ID, input.chain_id);
  expect('MIN_GENESIS_ACTIVE_VALIDATOR_COUNT', config.MIN_GENESIS_ACTIVE_VALIDATOR_COUNT, input.number_of_validators);
  if (input.deneb_fork_epoch !== undefined)
    expect('MAX_BLOBS_PER_BLOCK', config.MAX_BLOBS_PER_BLOCK, input.max_blobs_per_block_cancun);
  if (input.electra_fork_epoch !== undefined)
    expect('MAX_BLOBS_PER_BLOCK_ELECTRA', config.MAX_BLOBS_PER_BLOCK_ELECTRA, input.max_blobs_per_block_prague);
  const bpo = [];
  for (let n = 1; input[`bpo${n}_fork_epoch`] !== undefined; n++)
    bpo.push({ EPOCH: input[`bpo${n}_fork_epoch`], MAX_BLOBS_PER_BLOCK: input[`max_blobs_per_block_bpo${n}`] });
  expect('BLOB_SCHEDULE', JSON.stringify(config.BLOB_SCHEDULE), JSON.stringify(bpo));
  // The keys derived from others are written, so that Lodestar does not take its preset's values.
  const derived = {
    MAX_REQUEST_BLOB_SIDECARS: config.MAX_REQUEST_BLOCKS_DENEB * config.MAX_BLOBS_PER_BLOCK,
    MAX_REQUEST_BLOB_SIDECARS_ELECTRA: config.MAX_REQUEST_BLOCKS_DENEB * config.MAX_BLOBS_PER_BLOCK_ELECTRA,
    MAX_REQUEST_DATA_COLUMN_SIDECARS: config.MAX_REQUEST_BLOCKS_DENEB * params.NUMBER_OF_COLUMNS,
    MIN_EPOCHS_FOR_BLOCK_REQUESTS: config.MIN_VALIDATOR_WITHDRAWABILITY_DELAY + Math.floor(config.CHURN_LIMIT_QUOTIENT / 2),
  };
  for (const [key, value] of Object.entries(derived)) {
    if (json[key] === undefined) configProblems.push(`${key} missing from config.yaml`);
    expect(key, config[key], value);
  }
  check(`${name}: Lodestar reads config.yaml as configured`, configProblems.length === 0, configProblems.join('; '));

  // ---- windrel's genesis block, as vardel-hash hashes it.
  const genesisJson = join(out, 'genesis.json');
  const elText = run('windrel', [configPath]);
  writeFileSync(genesisJson, elText);
  const el = JSON.parse(elText);
  const summary = run('vardel-hash', [genesisJson]);
  const [, blockHash, stateRoot] = summary.match(/block (0x[0-9a-f]{64}) state (0x[0-9a-f]{64})/);
  const number = (v) => (typeof v === 'string' ? Number(BigInt(v)) : v ?? 0);
  const emptyTrie = bytes('56e81f171bcc55a6ff8345e692c0f86e5b48e01b996cadc001622fb5e363b421');
  // The payload header holds the SSZ roots of the payload's lists (process_execution_payload);
  // the genesis block's are empty.
  const emptyTransactions = ssz.bellatrix.Transactions.hashTreeRoot([]);
  const emptyWithdrawals = ssz.capella.Withdrawals.hashTreeRoot([]);
  // Gloas's state holds no payload header; the header is built (and checked) as Fulu's.
  const gloas = config.getForkSeq(0) >= params.ForkSeq.gloas;
  const headerType = gloas ? ssz.fulu.ExecutionPayloadHeader : config.getForkTypes(0).ExecutionPayloadHeader;
  const header = headerType.defaultValue();
  Object.assign(header, {
    parentHash: new Uint8Array(32),
    feeRecipient: bytes(el.coinbase ?? '0x' + '00'.repeat(20)),
    stateRoot: bytes(stateRoot),
    receiptsRoot: emptyTrie,
    prevRandao: bytes(el.mixHash ?? '0x' + '00'.repeat(32)),
    gasLimit: number(el.gasLimit),
    timestamp: number(el.timestamp),
    extraData: bytes(el.extraData ?? '0x'),
    baseFeePerGas: BigInt(el.baseFeePerGas ?? 1000000000),
    blockHash: bytes(blockHash),
    transactionsRoot: emptyTransactions,
    withdrawalsRoot: emptyWithdrawals,
  });
  if ('blobGasUsed' in header) {
    header.blobGasUsed = BigInt(el.blobGasUsed ?? 0);
    header.excessBlobGas = BigInt(el.excessBlobGas ?? 0);
  }

  // ---- The genesis deposits, derived and signed by the judge's own libraries.
  const count = input.number_of_validators;
  const master = deriveKeyFromMnemonic(input.validator_mnemonic ?? input.mnemonic);
  const type = typeof input.withdrawal_type === 'string' ? Number(input.withdrawal_type) : input.withdrawal_type ?? 0;
  const domain = transition.computeDomain(params.DOMAIN_DEPOSIT, config.GENESIS_FORK_VERSION, new Uint8Array(32));
  const rootsView = ssz.phase0.DepositDataRootList.defaultViewDU();
  const deposits = [];
  const firstKeys = [];
  for (let i = 0; i < count; i++) {
    const keys = deriveEth2ValidatorKeys(master, i);
    const secret = SecretKey.fromBytes(keys.signing);
    const pubkey = secret.toPublicKey().toBytes();
    if (i < 4) firstKeys.push(hex(pubkey));
    let credentials = new Uint8Array(32);
    if (type === 0) {
      credentials = Uint8Array.from(createHash('sha256').update(SecretKey.fromBytes(keys.withdrawal).toPublicKey().toBytes()).digest());
      credentials[0] = 0;
    } else {
      credentials[0] = type;
      credentials.set(bytes(input.withdrawal_address), 12);
    }
    const message = { pubkey, withdrawalCredentials: credentials, amount: 32000000000 };
    const signature = secret.sign(transition.computeSigningRoot(ssz.phase0.DepositMessage, message, domain)).toBytes();
    const data = { ...message, signature };
    rootsView.push(ssz.phase0.DepositData.hashTreeRoot(data));
    rootsView.commit();
    const proof = new Tree(rootsView.node).getSingleProof(ssz.phase0.DepositDataRootList.getPropertyGindex(i));
    deposits.push({ proof, data });
  }

  // ---- Lodestar's genesis state.
  const immutable = () => ({
    config: lodestarConfig.createBeaconConfig(chainConfig, new Uint8Array(32)),
    pubkeyCache: transition.createPubkeyCache(),
  });
  const state = transition.initializeBeaconStateFromEth1(
    config, immutable(), bytes(blockHash), header.timestamp, deposits, undefined,
    gloas ? undefined : headerType.toViewDU(header));
  if (gloas) {
    // Filled below, from the state's bytes.
  } else if (config.getForkSeq(0) >= params.ForkSeq.fulu) {
    const view = config.getForkTypes(0).BeaconState.deserializeToViewDU(state.serialize());
    const cached = transition.createCachedBeaconState(view, {
      config: lodestarConfig.createBeaconConfig(chainConfig, view.genesisValidatorsRoot),
      pubkeyCache: transition.createPubkeyCache(),
    });
    state.proposerLookahead = ssz.fulu.ProposerLookahead.toViewDU(fulu.initializeProposerLookahead(cached));
    state.commit();
  }
  const expected = gloas
    ? expectedGloasGenesis(
        { ssz, transition, fulu, lodestarConfig, chainConfig, BitArray, params }, state, bytes(blockHash))
    : state.serialize();
  if (lodestarOnly) {
    writeFileSync(join(out, 'lodestar-genesis.ssz'), expected);
    process.exit(0);
  }
  const written = readFileSync(join(out, 'genesis.ssz'));
  let at = 0;
  while (at < Math.min(expected.length, written.length) && expected[at] === written[at]) at++;
  const fields = () => (gloas && written.length > 0 ? '; fields: ' + differingFields(ssz, expected, written).join(', ') : '');
  check(`${name}: genesis.ssz is Lodestar's genesis state byte for byte (${written.length} bytes)`,
    equal(expected, written), `first difference at byte ${at} of ${expected.length} (Lodestar) and ${written.length}${equal(expected, written) ? '' : fields()}`);
  const stateType = config.getForkTypes(0).BeaconState;
  // At Gloas, the roots of the states loaded from the bytes: Lodestar's view of its own state
  // reports another.
  const lodestarRoot = gloas ? stateType.hashTreeRoot(stateType.deserialize(expected)) : state.hashTreeRoot();
  check(`${name}: the hash tree roots agree`, equal(stateType.hashTreeRoot(stateType.deserialize(written)), lodestarRoot));
  if (gloas) {
    const [blockRoot, headerRoot] = genesisBlockRoots(ssz, written);
    check(`${name}: the genesis block's root is the latest block header's`, equal(blockRoot, headerRoot),
      `block ${hex(blockRoot)}, header ${hex(headerRoot)}`);
  }

  // ---- genesis.ssz as a client loads it.
  const loaded = stateType.deserializeToViewDU(written);
  const cached = transition.createCachedBeaconState(loaded, {
    config: lodestarConfig.createBeaconConfig(chainConfig, loaded.genesisValidatorsRoot),
    pubkeyCache: transition.createPubkeyCache(),
  });
  check(`${name}: isValidGenesisState`, transition.isValidGenesisState(config, cached));
  const after = transition.processSlots(cached, params.SLOTS_PER_EPOCH);
  check(`${name}: one epoch of slots runs`, after.slot === params.SLOTS_PER_EPOCH, `slot ${after.slot}`);
  if (gloas) {
    check(`${name}: the latest block hash and the genesis bid's parent are windrel's block`,
      hex(loaded.latestBlockHash) === blockHash &&
        hex(loaded.latestExecutionPayloadBid.parentBlockHash) === blockHash &&
        loaded.genesisTime === number(el.timestamp) + input.genesis_delay,
      `${hex(loaded.latestBlockHash)}, bid parent ${hex(loaded.latestExecutionPayloadBid.parentBlockHash)}`);
  } else {
    check(`${name}: the execution header is windrel's block`,
      hex(loaded.latestExecutionPayloadHeader.blockHash) === blockHash &&
        loaded.latestExecutionPayloadHeader.timestamp === number(el.timestamp) &&
        loaded.genesisTime === number(el.timestamp) + input.genesis_delay,
      `${hex(loaded.latestExecutionPayloadHeader.blockHash)} at ${loaded.latestExecutionPayloadHeader.timestamp}`);
  }
  const statePubkeys = [];
  for (let i = 0; i < Math.min(4, count); i++) statePubkeys.push(hex(loaded.validators.getReadonly(i).pubkey));
  check(`${name}: the first validators' keys are bls-keygen's`, JSON.stringify(statePubkeys) === JSON.stringify(firstKeys));

  // ---- One blob schedule: windrel's forks and blob maxima against config.yaml's, as times. A
  // fork at epoch 0 is active from genesis on both sides (the execution side writes time 0).
  const elConfig = el.config;
  const elGenesis = number(el.timestamp);
  const slotSeconds = config.SLOT_DURATION_MS / 1000;
  const clTime = (epoch) => loaded.genesisTime + epoch * params.SLOTS_PER_EPOCH * slotSeconds;
  const blobForks = [
    ['cancunTime', 'cancun', config.DENEB_FORK_EPOCH, config.MAX_BLOBS_PER_BLOCK],
    ['pragueTime', 'prague', config.ELECTRA_FORK_EPOCH, config.MAX_BLOBS_PER_BLOCK_ELECTRA],
    ['osakaTime', 'osaka', config.FULU_FORK_EPOCH, config.MAX_BLOBS_PER_BLOCK_ELECTRA],
    ...config.BLOB_SCHEDULE.map((entry, i) => [`bpo${i + 1}Time`, `bpo${i + 1}`, entry.EPOCH, entry.MAX_BLOBS_PER_BLOCK]),
  ];
  const scheduleProblems = [];
  for (const [timeKey, entryKey, epoch, max] of blobForks) {
    const elTime = elConfig[timeKey];
    if (epoch === Infinity) {
      if (elTime !== undefined) scheduleProblems.push(`${timeKey} ${elTime} on the execution side only`);
      continue;
    }
    const same = epoch === 0 ? elTime !== undefined && elTime <= elGenesis : elTime === clTime(epoch);
    if (!same) scheduleProblems.push(`${timeKey} ${elTime}, consensus time ${clTime(epoch)}`);
    if (elConfig.blobSchedule?.[entryKey]?.max !== max)
      scheduleProblems.push(`blobSchedule.${entryKey}.max ${elConfig.blobSchedule?.[entryKey]?.max}, consensus ${max}`);
  }
  check(`${name}: the execution and consensus blob schedules are one schedule`, scheduleProblems.length === 0, scheduleProblems.join('; '));
} catch (error) {
  check(`${configPath}`, false, error.stack ?? String(error));
} finally {
  rmSync(out, { recursive: true, force: true });
}
finish();
