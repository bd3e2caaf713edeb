// Loads the generators' output into EthereumJS, an execution client written in JavaScript, and
// checks what the client makes of it.
//
//   node check.mjs PACKAGES BIN_DIR named FOLDER [CONFIG.yaml...]
//     windrel's output for chain ids 1, 11155111, 17000 and 560048, with FOLDER bound over the
//     install folder (VARDEL_NAMED_NETWORK_FOLDER), gives each network's published genesis block hash; so does each CONFIG, a
//     configuration of a named network that moves its later forks.
//   node check.mjs PACKAGES BIN_DIR custom CONFIG.yaml...
//     EthereumJS builds the genesis block from windrel's output; the state root computed from
//     quarnel's and from ovalith's accounts, each read the way Besu and Nethermind read them,
//     equals that block's; the fork times that EthereumJS schedules are those that Besu and
//     Nethermind read; at each blob-carrying fork's time EthereumJS runs the configured fork
//     with its configured blob values, and ovalith's blob schedule holds the values EthereumJS
//     uses from each entry's time on; each premine account derived from the public development
//     phrase holds its balance; vardel-hash on the three outputs prints the genesis block hash
//     and state root that EthereumJS computed, and "same chain", and its schedule line holds the
//     fork times and blob parameters that EthereumJS schedules.
//
//   node check.mjs PACKAGES BIN_DIR readings CASES.json
//     this file's table of how each client reads an account's values gives the readings of
//     CASES.json (tests/hash/client_readings.json), as vardel-hash's own table does.
//
// PACKAGES is the folder where install.sh installed the EthereumJS packages. Prints one line per check, then
// "N passed, N failed"; exit status 77 (skipped) when a named run cannot be made here.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createRequire } from 'node:module';
import { basename, join, resolve } from 'node:path';

const INSTALL_FOLDER = process.env.VARDEL_NAMED_NETWORK_FOLDER;
const SKIP = 77;

const [packages, binDir, mode, ...rest] = process.argv.slice(2);

// Hex text of bytes and bytes of hex text, before (or without) the packages.
const bytesToHex = (bytes) => '0x' + Buffer.from(bytes).toString('hex');
const hexToBytes = (hex) => new Uint8Array(Buffer.from(hex.slice(2), 'hex'));

let passed = 0;
let failed = 0;
function check(name, ok, detail = '') {
  console.log((ok ? 'ok   ' : 'FAIL ') + name + (ok ? '' : ': ' + detail));
  ok ? passed++ : failed++;
}

// How each client turns the text of an account's values into numbers and bytes, from the
// clients' own readers; a reader throws where its client refuses the text. A value is a string,
// a JSON number, or {integer: digits} for an integer beyond a double.
const HEX = /^[0-9a-fA-F]+$/;
const DECIMAL = /^[0-9]+$/;
const refuse = () => { throw new Error('unreadable'); };
const hexNumber = (digits) => (HEX.test(digits) ? BigInt('0x' + digits) : refuse());
const decimalNumber = (digits) => (DECIMAL.test(digits) ? BigInt(digits) : refuse());
// [is a JSON integer, its text]; anything but a string or an integer is refused.
function written(v) {
  if (typeof v === 'string') return [false, v];
  if (typeof v === 'number' && Number.isInteger(v)) return [true, BigInt(v).toString()];
  if (v !== null && typeof v === 'object' && typeof v.integer === 'string') return [true, v.integer];
  return refuse();
}
const textOf = (v) => written(v)[1];
function word(v, { evenOnly, eitherCase }) {
  const text = textOf(v);
  const digits = (eitherCase ? /^0[xX]/ : /^0x/).test(text) ? text.slice(2) : text;
  if (digits.length > 64 || (evenOnly && digits.length % 2 !== 0)) refuse();
  return digits === '' ? 0n : hexNumber(digits);
}
function data(v, { prefixRequired }) {
  const text = textOf(v);
  const prefixed = /^0[xX]/.test(text);
  if (prefixRequired && !prefixed && text !== '') refuse();
  const digits = prefixed ? text.slice(2) : text;
  if (prefixRequired && digits.length % 2 !== 0) refuse();
  if (digits !== '' && !HEX.test(digits)) refuse();
  return hexToBytes('0x' + (digits.length % 2 ? '0' : '') + digits);
}
const READERS = {
  // go-ethereum (core/genesis.go): math.HexOrDecimal256 and HexOrDecimal64 ("0x" or "0X" then
  // hex, else decimal, "" zero, JSON numbers as they are); storageJSON (a lower-case "0x"
  // trimmed, an even number of hex digits); hexutil.Bytes for code ("0x" required).
  Geth: {
    balance: (v) => gethNumber(v),
    nonce: (v) => gethNumber(v),
    storageKey: (v) => word(v, { evenOnly: true, eitherCase: false }),
    storageValue: (v) => word(v, { evenOnly: true, eitherCase: false }),
    code: (v) => data(v, { prefixRequired: true }),
  },
  // Besu (GenesisReader): a balance "0x" then lenient hex, else decimal; a nonce always hex, so
  // "10" is sixteen; storage UInt256.fromHexString; code lenient hex. A JSON number is read by
  // its text.
  Besu: {
    balance: (v) => {
      const text = textOf(v);
      if (!text.startsWith('0x')) return decimalNumber(text);
      return text === '0x' ? 0n : hexNumber(text.slice(2));
    },
    nonce: (v) => hexNumber(textOf(v).replace(/^0[xX]/, '')),
    storageKey: (v) => word(v, { evenOnly: false, eitherCase: true }),
    storageValue: (v) => word(v, { evenOnly: false, eitherCase: true }),
    code: (v) => data(v, { prefixRequired: false }),
  },
  // Nethermind (UInt256Converter): JSON numbers up to 64 bits; text "0x" then hex, decimal when
  // it does not start with 0, else the whole text as hex. Storage and code Bytes.FromHexString.
  Nethermind: {
    balance: (v) => nethermindNumber(v),
    nonce: (v) => nethermindNumber(v),
    storageKey: (v) => word(v, { evenOnly: false, eitherCase: true }),
    storageValue: (v) => word(v, { evenOnly: false, eitherCase: true }),
    code: (v) => data(v, { prefixRequired: false }),
  },
};
function gethNumber(v) {
  const [integer, text] = written(v);
  if (integer || !/^0[xX]/.test(text)) return text === '' ? 0n : decimalNumber(text);
  return hexNumber(text.slice(2));
}
function nethermindNumber(v) {
  const [integer, text] = written(v);
  if (integer) {
    const n = decimalNumber(text);
    return n < 2n ** 64n ? n : refuse();
  }
  if (text === '0x') return 0n;
  if (text.startsWith('0x')) return hexNumber(text.slice(2));
  if (text !== '' && text[0] !== '0' && DECIMAL.test(text)) return BigInt(text);
  return hexNumber(text);
}

// The readings of the shared cases: each client's number (storage words in hex, code as its
// bytes), or null where it refuses the text.
function readings(path) {
  // JSON.parse would round integers beyond a double: those are read by their digits.
  const text = readFileSync(path, 'utf8').replace(/"written": (-?\d+)/g, '"written": {"integer": "$1"}');
  const KINDS = { balance: 'balance', nonce: 'nonce', storage_key: 'storageKey',
    storage_value: 'storageValue', code: 'code' };
  for (const entry of JSON.parse(text).cases) {
    for (const client of Object.keys(READERS)) {
      let got;
      try {
        const value = READERS[client][KINDS[entry.kind]](entry.written);
        got = entry.kind === 'code' ? bytesToHex(value)
          : entry.kind.startsWith('storage') ? '0x' + value.toString(16) : value.toString();
      } catch {
        got = null;
      }
      check(`readings/${client} ${entry.kind} ${JSON.stringify(entry.written)}`,
        got === entry[client], `reads ${got}, the shared case says ${entry[client]}`);
    }
  }
}

if (mode === 'readings') {
  readings(rest[0]);
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

if (!existsSync(join(packages, 'node_modules', '@ethereumjs', 'blockchain'))) {
  console.log(`SKIP: the EthereumJS packages are not installed in ${packages}`);
  process.exit(process.env.CI === 'true' ? 1 : SKIP);
}
const require = createRequire(resolve(packages, 'package.json'));
const { createBlockchain } = require('@ethereumjs/blockchain');
const { createCommonFromGethGenesis, parseGethGenesisState } = require('@ethereumjs/common');
const { MerklePatriciaTrie } = require('@ethereumjs/mpt');
const { RLP } = require('@ethereumjs/rlp');
const {
  bigIntToBytes, bigIntToUnpaddedBytes, createAccount, createAccountFromRLP, equalsBytes,
  setLengthLeft,
} = require('@ethereumjs/util');
const { keccak_256 } = require('@noble/hashes/sha3.js');

const PUBLISHED_GENESIS = {
  1: ['mainnet', '0xd4e56740f876aef8c010b86a40d5f56745a118d0906a34e69aec8c0db1cb8fa3'],
  11155111: ['sepolia', '0x25a5cc106eea7138acab33231d7160d69cb777ee0c2c553fcddf5138993e6dd9'],
  17000: ['holesky', '0xb5f7f912443c940f21fd611f12828d75b534364ed9e95ca4e307729a4661bde4'],
  560048: ['hoodi', '0xbbe312868b376a3001692a646dd2d7d1e4406380dfd86b98aa8a34d1557c971b'],
};

// The published accounts of the public development phrase, by derivation path.
const DEV_PHRASE = 'test test test test test test test test test test test junk';
const DEV_ACCOUNTS = {
  "m/44'/60'/0'/0/0": '0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266',
  "m/44'/60'/0'/0/1": '0x70997970C51812dc3A010C7d01b50e0d17dc79C8',
  "m/44'/60'/0'/0/2": '0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC',
  "m/44'/60'/0'/0/3": '0x90F79bf6EB2c4f870365E785982E1f101E93b906',
  "m/44'/60'/0'/0/4": '0x15d34AAf54267DB7D7c367839AAf71A00a2C6A65',
  "m/44'/60'/0'/0/5": '0x9965507D1a55bcC2695C58ba16FB37d819B0A4dc',
};


// Runs one generator; its output must be a JSON document with nothing on standard error.
function generate(program, config, namedFolder) {
  return JSON.parse(generateText(program, config, namedFolder).toString('utf8'));
}

function generateText(program, config, namedFolder) {
  let argv = [join(binDir, program), config];
  if (namedFolder !== undefined) {
    argv = ['unshare', '--mount', '--', 'sh', '-c', 'mount --bind "$1" "$2" && shift 2 && exec "$@"',
      'sh', namedFolder, INSTALL_FOLDER, ...argv];
  }
  const run = spawnSync(argv[0], argv.slice(1), { maxBuffer: 1 << 28 });
  if (run.status !== 0 || run.stderr.length !== 0) {
    throw new Error(`${program} ${config}: exit ${run.status}, stderr ${run.stderr}`);
  }
  return run.stdout;
}

// vardel-hash on the three formats' output: the genesis block hash and state root of each, and
// "same chain". The files are written as printed: JSON.parse would round large integers.
function hashesOf(config) {
  const tmp = mkdtempSync(join(tmpdir(), 'vardel-hash-'));
  try {
    const files = ['windrel', 'quarnel', 'ovalith'].map((program) => {
      const path = join(tmp, `${program}.json`);
      writeFileSync(path, generateText(program, config));
      return path;
    });
    const run = spawnSync(join(binDir, 'vardel-hash'), files);
    // Each file's line, then its schedule on an indented line; "same chain" last.
    const lines = run.stdout.toString('utf8').trimEnd().split('\n');
    const found = [0, 2, 4].map((i) =>
      / block (0x[0-9a-f]{64}) state (0x[0-9a-f]{64}) \(\d+ accounts?\)$/.exec(lines[i] ?? ''));
    const same = run.status === 0 && lines[6] === 'same chain' && found.every((m) => m !== null);
    return same ? { block: found[0][1], state: found[0][2], schedule: lines[1].trim(),
      agree: found.every((m) => m[1] === found[0][1] && m[2] === found[0][2]) } :
      { error: `exit ${run.status}: ${run.stdout}${run.stderr}` };
  } finally {
    rmSync(tmp, { recursive: true, force: true });
  }
}

async function genesisBlockOf(geth, chain) {
  const common = createCommonFromGethGenesis(geth, { chain });
  const blockchain = await createBlockchain({ common, genesisState: parseGethGenesisState(geth) });
  return [blockchain.genesisBlock, common];
}

async function named(folder, overrides) {
  if (!INSTALL_FOLDER) {
    console.log('VARDEL_NAMED_NETWORK_FOLDER is not set');
    process.exit(1);
  }
  if (process.getuid() !== 0) {
    console.log(`SKIP named networks: binding a folder over ${INSTALL_FOLDER} needs root`);
    process.exit(SKIP);
  }
  mkdirSync(INSTALL_FOLDER, { recursive: true });
  const tmp = mkdtempSync(join(tmpdir(), 'vardel-ethereumjs-'));
  try {
    const configs = Object.keys(PUBLISHED_GENESIS).map((id) => {
      const path = join(tmp, `chain-${id}.yaml`);
      writeFileSync(path, `chain_id: ${id}\n`);
      return path;
    });
    for (const config of [...configs, ...overrides]) {
      const geth = generate('windrel', config, folder);
      const [network, published] = PUBLISHED_GENESIS[geth.config.chainId];
      const [block] = await genesisBlockOf(geth, network);
      const hash = bytesToHex(block.hash());
      check(`named/${network} ${basename(config)}: genesis ${hash}`, hash === published,
        `published genesis is ${published}`);
    }
  } finally {
    rmSync(tmp, { recursive: true, force: true });
  }
}

async function stateTrie(accounts, read) {
  const trie = new MerklePatriciaTrie({ useKeyHashing: true });
  for (const [address, entry] of Object.entries(accounts)) {
    const storage = new MerklePatriciaTrie({ useKeyHashing: true });
    for (const [slot, value] of Object.entries(entry.storage ?? {})) {
      if (read.storageValue(value) === 0n) continue;
      await storage.put(setLengthLeft(bigIntToBytes(read.storageKey(slot)), 32),
        RLP.encode(bigIntToUnpaddedBytes(read.storageValue(value))));
    }
    const account = createAccount({
      nonce: entry.nonce === undefined ? 0n : read.nonce(entry.nonce),
      balance: read.balance(entry.balance),
      storageRoot: storage.root(),
      codeHash: keccak_256(entry.code === undefined ? new Uint8Array() : read.code(entry.code)),
    });
    await trie.put(hexToBytes(address.toLowerCase()), account.serialize());
  }
  return trie;
}

// The fork times as EthereumJS scheduled them from windrel's output, or as Besu and Nethermind
// read them from quarnel's and ovalith's (a chainspec time in a fork's first transition key).
const FORKS = [
  ['shanghai', 'shanghaiTime', 'eip4895TransitionTimestamp'],
  ['cancun', 'cancunTime', 'eip4844TransitionTimestamp'],
  ['prague', 'pragueTime', 'eip2537TransitionTimestamp'],
  ['osaka', 'osakaTime', 'eip7594TransitionTimestamp'],
];
// The forks that carry a blob schedule entry, in order; Nethermind reads a BPO fork's time from
// its entry alone.
const BLOB_FORKS = ['cancun', 'prague', 'osaka', 'bpo1', 'bpo2', 'bpo3', 'bpo4', 'bpo5'];
const BLOB_GAS_PER_BLOB = 131072n;

// At each fork time in windrel's output, EthereumJS runs the last fork scheduled by then with
// that fork's configured target and max; and each entry of ovalith's blob schedule holds the
// values that EthereumJS uses from its time on.
function blobScheduleChecks(name, geth, chainspec, common) {
  const schedule = geth.config.blobSchedule;
  if (schedule === undefined) return;
  const timed = BLOB_FORKS.map((fork) => [fork, common.hardforkTimestamp(fork)])
    .filter(([, time]) => time !== null);
  const inForce = (time) => {
    common.setHardforkBy({ blockNumber: 1n, timestamp: time });
    return [common.hardfork(), common.param('targetBlobGasPerBlock') / BLOB_GAS_PER_BLOB,
      common.param('maxBlobGasPerBlock') / BLOB_GAS_PER_BLOB,
      common.param('blobGasPriceUpdateFraction')];
  };
  for (const [fork, time] of timed) {
    const last = timed.filter(([, t]) => t <= time).at(-1)[0];
    const entry = schedule[last];
    const want = [last, BigInt(entry.target), BigInt(entry.max),
      BigInt(entry.baseFeeUpdateFraction)].join(' ');
    const got = inForce(time).join(' ');
    check(`${name}: EthereumJS at ${fork}'s time ${time}: ${got}`, got === want, `want ${want}`);
  }
  const entries = chainspec.params.blobSchedule;
  const times = entries.map((e) => nethermindNumber(e.timestamp));
  const blobTimes = [...new Set(timed.filter(([fork]) => fork !== 'osaka').map(([, t]) => t))];
  check(`${name}: ovalith's blob schedule has one entry per fork time, in order`,
    times.join(' ') === blobTimes.sort((a, b) => (a < b ? -1 : a > b)).join(' '),
    `entries at ${times.join(' ')}, forks at ${blobTimes.join(' ')}`);
  for (const entry of entries) {
    const time = nethermindNumber(entry.timestamp);
    const want = inForce(time).slice(1).join(' ');
    const got = [entry.target, entry.max, entry.baseFeeUpdateFraction].map(nethermindNumber)
      .join(' ');
    check(`${name}: ovalith's blob schedule at ${time}: ${got}`, got === want, `EthereumJS ${want}`);
  }
}
function forkTimes(timeOf) {
  return FORKS.map(([fork, besuKey, chainspecKey]) =>
    `${fork}@${timeOf(fork, besuKey, chainspecKey) ?? '-'}`).join(' ');
}

// The fork times and blob parameters that EthereumJS schedules, in vardel-hash's words: each
// fork from Shanghai with its time, and the blob parameters (target/max/fraction) in force
// from each time, a later fork of the same time winning and a fork that changes nothing left
// out.
function scheduleOf(common) {
  const forks = ['shanghai', 'cancun', 'prague', 'osaka']
    .filter((fork) => common.hardforkTimestamp(fork) !== null)
    .map((fork) => `${fork} ${common.hardforkTimestamp(fork)}`);
  const steps = [];
  for (const fork of BLOB_FORKS) {
    const time = common.hardforkTimestamp(fork);
    if (time === null) continue;
    const at = common.copy();
    at.setHardfork(fork);
    const parameters = `${at.param('targetBlobGasPerBlock') / BLOB_GAS_PER_BLOB}/` +
      `${at.param('maxBlobGasPerBlock') / BLOB_GAS_PER_BLOB}/` +
      `${at.param('blobGasPriceUpdateFraction')}`;
    if (steps.length && steps.at(-1)[0] === time) steps.pop();
    steps.push([time, parameters]);
  }
  const blobs = steps.filter((step, i) => i === 0 || step[1] !== steps[i - 1][1])
    .map(([time, parameters]) => `${parameters} from ${time}`);
  return `${forks.join(', ')}; ${blobs.join(', ')}`;
}

// The same part of vardel-hash's schedule line.
function printedSchedule(line) {
  const [forks, blobs] = line.split('; ');
  return forks.split(', ').filter((fork) => /^(shanghai|cancun|prague|osaka) /.test(fork))
    .join(', ') + '; ' + blobs.replace(/^blobs /, '').replace(/^no blobs$/, '');
}

// The block-style el_premine entries of a configuration that uses the development phrase.
function premineOf(text) {
  const block = /^el_premine:[ \t]*\n((?:[ \t]+\S.*\n?)*)/m.exec(text);
  if (block === null || !text.includes(DEV_PHRASE)) return [];
  return block[1].trimEnd().split('\n').map((line) => {
    const [, path, balance] = /^\s+"([^"]+)":\s*"?([^"\s#]+)"?/.exec(line);
    if (DEV_ACCOUNTS[path] === undefined) throw new Error(`no published account for ${path}`);
    return [DEV_ACCOUNTS[path], BigInt(balance.replaceAll('ETH', '0'.repeat(18)))];
  });
}

async function custom(configs) {
  for (const config of configs) {
    const name = 'custom/' + basename(config);
    const geth = generate('windrel', config);
    const [block, common] = await genesisBlockOf(geth, 'devnet');
    const root = block.header.stateRoot;
    check(`${name}: EthereumJS genesis ${bytesToHex(block.hash())} ` +
      `(${block.common.hardfork()}), state root ${bytesToHex(root)}`, block.header.number === 0n);
    const besu = generate('quarnel', config);
    const chainspec = generate('ovalith', config);
    const scheduled = forkTimes((fork) => common.hardforkTimestamp(fork));
    const inBesu = forkTimes((fork, key) => besu.config[key] ?? null);
    const inChainspec = forkTimes((fork, _, key) =>
      chainspec.params[key] === undefined ? null : nethermindNumber(chainspec.params[key]));
    check(`${name}: fork times ${scheduled}`, inBesu === scheduled && inChainspec === scheduled,
      `quarnel ${inBesu}, ovalith ${inChainspec}`);
    const bpo = BLOB_FORKS.filter((fork) => fork.startsWith('bpo'));
    const scheduledBpo = bpo.map((fork) => `${fork}@${common.hardforkTimestamp(fork) ?? '-'}`)
      .join(' ');
    const besuBpo = bpo.map((fork) => `${fork}@${besu.config[`${fork}Time`] ?? '-'}`).join(' ');
    check(`${name}: BPO fork times ${scheduledBpo}`, besuBpo === scheduledBpo, `quarnel ${besuBpo}`);
    blobScheduleChecks(name, geth, chainspec, common);
    const formats = [
      ['windrel/Geth', geth.alloc, READERS.Geth],
      ['quarnel/Besu', besu.alloc, READERS.Besu],
      ['ovalith/Nethermind', chainspec.accounts, READERS.Nethermind],
    ];
    let trie;
    for (const [format, accounts, read] of formats) {
      trie = await stateTrie(accounts, read);
      check(`${name}: ${format} state root`, equalsBytes(trie.root(), root),
        bytesToHex(trie.root()));
    }
    const hashed = hashesOf(config);
    check(`${name}: vardel-hash gives EthereumJS's block hash and state root, same chain`,
      hashed.agree && hashed.block === bytesToHex(block.hash()) &&
        hashed.state === bytesToHex(root), hashed.error ?? JSON.stringify(hashed));
    if (hashed.schedule !== undefined) {
      const printed = printedSchedule(hashed.schedule);
      check(`${name}: vardel-hash's schedule is EthereumJS's: ${printed}`,
        printed === scheduleOf(common), scheduleOf(common));
    }
    for (const [address, balance] of premineOf(readFileSync(config, 'utf8'))) {
      const raw = await trie.get(hexToBytes(address.toLowerCase()));
      const held = raw === null ? 'no account' : createAccountFromRLP(raw).balance;
      check(`${name}: premine ${address} holds ${balance}`, held === balance, String(held));
    }
  }
}

try {
  if (mode === 'named') {
    const [folder, ...overrides] = rest;
    if (!folder || !existsSync(folder)) {
      console.log(`SKIP named networks: ${folder} is absent`);
      process.exit(SKIP);
    }
    await named(folder, overrides);
  } else if (mode === 'custom') {
    await custom(rest);
  } else {
    throw new Error(`unknown mode ${mode}`);
  }
} catch (error) {
  check('run', false, error.stack ?? String(error));
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
