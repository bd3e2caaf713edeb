// Starts two execution clients on revm, Foundry's Anvil and Hardhat's EDR, from windrel's output,
// and checks what they make of it by running it.
//
//   node check.mjs PACKAGES BIN_DIR CONFIG.yaml...
//
// For each configuration:
// - EDR, given windrel's accounts and the fork in force at the genesis time, builds block 0 with
//   the state root that vardel-hash prints, Amsterdam included;
// - Anvil, started from windrel's genesis.json (--init, on 127.0.0.1 only), holds the state of
//   that root: the root of eth_getProof's account proof (the keccak of its first node) is
//   vardel-hash's. Anvil 1.7.1 cannot run Amsterdam, so an Amsterdam genesis runs as Osaka. The
//   block hash, blob values, fork times and requestsHash that Anvil reports are its own.
// - on Anvil, the premine accounts derived from the configuration's phrase hold their balances
//   and one sends a signed transfer; the EIP-2935 and EIP-4788 contracts store what the system
//   call gives them and answer reads as their EIPs say; the EIP-7002 and EIP-7251 contracts take a
//   request once the fee is read and hand it out to the system call; and where the genesis holds
//   the EIP-7997 factory, it deploys by CREATE2 to the address that the salt and code give. A
//   system contract is run only where its fork is in force at the genesis time, as clients run
//   it; the calls that clients make as the system address are sent from it as transactions.
// - for a configuration with validators, the deposit contract on Anvil takes the genesis deposits
//   that vardel-beacon signed (genesis_deposits prints them, all of them) and then gives the
//   deposit root and count of the eth1_data in vardel-beacon's genesis.ssz.
//
// PACKAGES is the folder where install.sh installed the packages. Every request has a time
// limit and every wait a bounded count. Prints one line per check, then "N passed, N failed";
// exit status 77 (skipped) when the packages are absent outside CI.
import { execFile, spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';
import { bytesOf, check, finish, hex } from '../support/judge.mjs';

const SKIP = 77;
const [packages, binDir, ...configs] = process.argv.slice(2);
const modules = join(packages ?? '', 'node_modules');
const ANVIL = join(modules, '@foundry-rs', 'anvil-linux-amd64', 'bin', 'anvil');
const CAST = join(modules, '@foundry-rs', 'cast-linux-amd64', 'bin', 'cast');
if (![ANVIL, CAST, join(modules, '@nomicfoundation', 'edr-linux-x64-gnu')].every(existsSync)) {
  console.log(`SKIP: the Anvil and EDR packages are not installed in ${packages}`);
  process.exit(process.env.CI === 'true' ? 1 : SKIP);
}
const edr = createRequire(resolve(packages, 'package.json'))('@nomicfoundation/edr');

const REQUEST_MS = 10_000;
const START_MS = 20_000;
const POLLS = 50;

// The caller that the clients' end-of-block and start-of-block system calls come from.
const SYSTEM = '0xfffffffffffffffffffffffffffffffffffffffe';
const BEACON_ROOTS = '0x000F3df6D732807Ef1319fB7B8bB8522d0Beac02';
const HISTORY = '0x0000F90827F1C53a10cb7A02335B175320002935';
const WITHDRAWALS = '0x00000961Ef480Eb55e80D19ad83579A64c007002';
const CONSOLIDATIONS = '0x0000BBdDc7CE488642fb579F8B00f3a590007251';
const FACTORY = '0x4e59b44847b379578588920cA78FbF26c0B4956C';
const RING = 8191n;

const word = (n) => n.toString(16).padStart(64, '0');
// The deposit contract's form of an amount, an index or a count: 8 bytes little-endian.
const littleEndian = (n) => {
  const bytes = Buffer.alloc(8);
  bytes.writeBigUInt64LE(BigInt(n));
  return hex(bytes);
};
const keccak = (text) => hex(edr.keccak256(bytesOf(text)));
// Geth's reading of an account number: "0x" hexadecimal, else decimal.
const gethNumber = (v) => (v === undefined || v === '' ? 0n : BigInt(v));

// The outputs of `program` run on each of `argsList`, a few at a time.
const RUNNING = 8;
async function runEach(program, argsList) {
  const outputs = new Array(argsList.length);
  let next = 0;
  const worker = async () => {
    for (let i = next++; i < argsList.length; i = next++) {
      const { stdout } = await promisify(execFile)(program, argsList[i], { timeout: REQUEST_MS });
      outputs[i] = stdout.trim();
    }
  };
  await Promise.all(Array.from({ length: RUNNING }, worker));
  return outputs;
}

function run(program, args) {
  const result = spawnSync(program, args, { maxBuffer: 1 << 28, timeout: REQUEST_MS });
  if (result.status !== 0) {
    throw new Error(`${basename(program)} ${args.join(' ')}: exit ${result.status}, ${result.stderr}`);
  }
  return result.stdout.toString('utf8').trim();
}

// vardel-hash's state root of one genesis file.
function printedStateRoot(path) {
  const line = run(join(binDir, 'vardel-hash'), [path]).split('\n')[0];
  const found = / state (0x[0-9a-f]{64}) /.exec(line);
  if (found === null) throw new Error(`vardel-hash ${path}: ${line}`);
  return found[1];
}

// vardel-hash's state root of the configuration's Geth file; where vardel-hash refuses that file
// for its blob schedule (a configuration that today's Geth reads otherwise), the root of
// ovalith's accounts, which the EthereumJS check shows to be the same state.
function configStateRoot(config, genesisPath, tmp) {
  try {
    return [printedStateRoot(genesisPath), 'vardel-hash'];
  } catch (error) {
    if (!/blobSchedule/.test(String(error))) throw error;
    const chainspec = join(tmp, 'chainspec.json');
    writeFileSync(chainspec, run(join(binDir, 'ovalith'), [config]));
    return [printedStateRoot(chainspec), "vardel-hash on ovalith's output"];
  }
}

// The fork in force at the genesis time, by the fork times of windrel's output.
const TIMED_FORKS = [['amsterdam', 'amsterdamTime'], ['osaka', 'osakaTime'],
  ['prague', 'pragueTime'], ['cancun', 'cancunTime'], ['shanghai', 'shanghaiTime']];
function genesisFork(geth) {
  const time = BigInt(geth.timestamp);
  for (const [fork, key] of TIMED_FORKS) {
    if (geth.config[key] !== undefined && BigInt(geth.config[key]) <= time) return fork;
  }
  return geth.config.terminalTotalDifficulty !== undefined ? 'merge' : 'london';
}
const ANVIL_FORK = { amsterdam: 'osaka', merge: 'paris' };
const FORK_ORDER = ['london', 'merge', 'shanghai', 'cancun', 'prague', 'osaka', 'amsterdam'];
const active = (fork, since) => FORK_ORDER.indexOf(fork) >= FORK_ORDER.indexOf(since);

async function edrStateRoot(context, geth, fork) {
  const genesisState = Object.entries(geth.alloc).map(([address, entry]) => ({
    address: bytesOf(address),
    balance: gethNumber(entry.balance),
    nonce: gethNumber(entry.nonce),
    code: bytesOf(entry.code ?? ''),
    storage: Object.entries(entry.storage ?? {}).map(([slot, value]) =>
      ({ index: BigInt(slot), value: BigInt(value) })),
  }));
  const provider = await context.createProvider(edr.L1_CHAIN_TYPE, {
    allowBlocksWithSameTimestamp: false, allowUnlimitedContractSize: false,
    bailOnCallFailure: false, bailOnTransactionFailure: false,
    chainId: BigInt(geth.config.chainId), coinbase: new Uint8Array(20),
    defaultTransactionGasLimit: 16_000_000n, genesisState, hardfork: fork,
    initialBaseFeePerGas: 1_000_000_000n, initialParentBeaconBlockRoot: new Uint8Array(32),
    minGasPrice: 0n, mining: { autoMine: true, memPool: { order: edr.MineOrdering.Priority } },
    network: { genesisBlockGasLimit: BigInt(geth.gasLimit), genesisBlockTime: BigInt(geth.timestamp) },
    networkId: BigInt(geth.config.chainId), observability: {}, ownedAccounts: [],
    precompileOverrides: [],
  }, { enable: false, decodeConsoleLogInputsCallback: () => [], printLineCallback: () => {} },
  { subscriptionCallback: () => {} }, new edr.ContractDecoder());
  const response = await provider.handleRequest(JSON.stringify(
    { jsonrpc: '2.0', id: 1, method: 'eth_getBlockByNumber', params: ['0x0', false] }));
  const reply = JSON.parse(response.data);
  if (reply.error) throw new Error(`EDR: ${JSON.stringify(reply.error)}`);
  return reply.result.stateRoot;
}

// One Anvil process on a free port of 127.0.0.1; stop() ends it.
async function startAnvil(genesisPath, fork) {
  const child = spawn(ANVIL, ['--init', genesisPath, '--hardfork', fork, '--host', '127.0.0.1',
    '--port', '0', '--accounts', '0', '--no-create2'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (chunk) => { output += chunk; });
  child.stderr.on('data', (chunk) => { output += chunk; });
  const stop = () => { if (child.exitCode === null) child.kill('SIGKILL'); };
  const deadline = Date.now() + START_MS;
  while (Date.now() < deadline && child.exitCode === null) {
    const listening = /Listening on (127\.0\.0\.1:\d+)/.exec(output);
    if (listening) return { url: `http://${listening[1]}`, stop };
    await sleep(100);
  }
  stop();
  throw new Error(`anvil did not start: ${output.slice(-2000)}`);
}

class RpcError extends Error {
  constructor(method, error) {
    super(`${method}: ${error.message}`);
    this.reverted = /^execution reverted/.test(error.message);
  }
}
async function rpc(url, method, params = []) {
  const response = await fetch(url, {
    method: 'POST', headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ jsonrpc: '2.0', id: 1, method, params }),
    signal: AbortSignal.timeout(REQUEST_MS),
  });
  const reply = await response.json();
  if (reply.error) throw new RpcError(method, reply.error);
  return reply.result;
}
// An eth_call's output, or null where the code reverts; any other failure (running out of gas,
// an invalid opcode) is not what the EIPs' contracts do, and comes back as its message.
async function call(url, to, data, from, value) {
  const extra = { ...(from ? { from } : {}), ...(value ? { value: '0x' + value.toString(16) } : {}) };
  try {
    return await rpc(url, 'eth_call', [{ to, data, ...extra }, 'latest']);
  } catch (error) {
    if (!(error instanceof RpcError)) throw error;
    return error.reverted ? null : `(${error.message})`;
  }
}
async function receipt(url, hash) {
  for (let i = 0; i < POLLS; i++) {
    const found = await rpc(url, 'eth_getTransactionReceipt', [hash]);
    if (found !== null) return found;
    await sleep(100);
  }
  throw new Error(`no receipt for ${hash}`);
}
// A transaction from an account Anvil impersonates; its receipt.
async function sendAs(url, from, to, data, value = 0n) {
  await rpc(url, 'anvil_impersonateAccount', [from]);
  await rpc(url, 'anvil_setBalance', [from, '0x' + (10n ** 20n).toString(16)]);
  const hash = await rpc(url, 'eth_sendTransaction',
    [{ from, to, data, value: '0x' + value.toString(16), gas: '0x1e8480' }]);
  return receipt(url, hash);
}
const storageAt = async (url, address, slot) =>
  BigInt(await rpc(url, 'eth_getStorageAt', [address, '0x' + slot.toString(16), 'latest']));

// A balance as configured: wei, or ether with "ETH" (a fraction of it too).
function wei(text) {
  const ether = /^(\d+)(?:\.(\d{1,18}))?ETH$/.exec(text);
  if (ether === null) return BigInt(text);
  return BigInt(ether[1]) * 10n ** 18n + BigInt((ether[2] ?? '').padEnd(18, '0'));
}

// The configuration's phrase and its block-style el_premine entries: [path, balance].
function premineOf(text) {
  const phrase = /^mnemonic:\s*"?([a-z ]+?)"?\s*$/m.exec(text);
  const block = /^el_premine:[ \t]*\n((?:[ \t]+\S.*\n?)*)/m.exec(text);
  if (phrase === null || block === null) return { phrase: null, entries: [] };
  const entries = block[1].trimEnd().split('\n').map((line) => {
    const [, path, balance] = /^\s+"([^"]+)":\s*"?([^"\s#]+)"?/.exec(line);
    return [path, wei(balance)];
  });
  return { phrase: phrase[1], entries };
}

async function premineChecks(name, url, configText) {
  const { phrase, entries } = premineOf(configText);
  for (const [path, balance] of entries) {
    const address = run(CAST, ['wallet', 'address', '--mnemonic', phrase,
      '--mnemonic-derivation-path', path]);
    // An address the configuration also lists takes the listed account.
    if (configText.toLowerCase().includes(address.toLowerCase())) {
      console.log(`note ${name}: premine ${path} ${address} is listed as well; the list wins`);
      continue;
    }
    const held = BigInt(await rpc(url, 'eth_getBalance', [address, 'latest']));
    check(`${name}: Anvil: premine ${path} ${address} holds ${balance}`, held === balance,
      String(held));
  }
  // The richest premine account pays: some hold too little for the fee.
  const value = 10n ** 15n;
  const [path] = entries.reduce((best, entry) => (entry[1] > best[1] ? entry : best), ['', 0n]);
  if (path === '') return;
  const sender = run(CAST, ['wallet', 'address', '--mnemonic', phrase,
    '--mnemonic-derivation-path', path]);
  const recipient = '0x00000000000000000000000000000000000a11ce';
  const before = BigInt(await rpc(url, 'eth_getBalance', [sender, 'latest']));
  const raw = run(CAST, ['mktx', '--mnemonic', phrase, '--mnemonic-derivation-path', path,
    '--rpc-url', url, '--value', value.toString(), recipient]);
  const got = await receipt(url, await rpc(url, 'eth_sendRawTransaction', [raw]));
  const after = BigInt(await rpc(url, 'eth_getBalance', [sender, 'latest']));
  const fee = BigInt(got.gasUsed) * BigInt(got.effectiveGasPrice);
  const received = BigInt(await rpc(url, 'eth_getBalance', [recipient, 'latest']));
  check(`${name}: Anvil: ${sender} signs a transfer of ${value} wei`,
    got.status === '0x1' && after === before - value - fee && received === value,
    `status ${got.status}, balance ${before} -> ${after} (fee ${fee}), recipient ${received}`);
}

// EIP-4788: the system call stores the root under the block's timestamp; a read takes a 32-byte
// timestamp and gives that root, and reverts for a time never stored, for 0 and for other input.
async function beaconRootChecks(name, url) {
  const root = '0x' + 'be'.repeat(32);
  const stored = await sendAs(url, SYSTEM, BEACON_ROOTS, root);
  const block = await rpc(url, 'eth_getBlockByNumber', [stored.blockNumber, false]);
  const time = BigInt(block.timestamp);
  const read = await call(url, BEACON_ROOTS, '0x' + word(time));
  const unknown = await call(url, BEACON_ROOTS, '0x' + word(time + RING));
  const zero = await call(url, BEACON_ROOTS, '0x' + word(0n));
  const short = await call(url, BEACON_ROOTS, '0x' + word(time).slice(2));
  check(`${name}: Anvil: EIP-4788 gives the root stored at time ${time}, reverts otherwise`,
    stored.status === '0x1' && read === root && unknown === null && zero === null &&
      short === null, `system call ${stored.status}, read ${read}, unknown ${unknown}, ` +
      `zero ${zero}, short input ${short}`);
}

// EIP-2935: the system call stores the parent's hash in the ring; a read of a block number in
// the window gives it, and a read of the current block or later reverts.
async function historyChecks(name, url) {
  const hash = '0x' + '2935'.repeat(16);
  const stored = await sendAs(url, SYSTEM, HISTORY, hash);
  const number = BigInt(stored.blockNumber);
  const slot = await storageAt(url, HISTORY, (number - 1n) % RING);
  const read = await call(url, HISTORY, '0x' + word(number - 1n));
  const current = await call(url, HISTORY, '0x' + word(number));
  const short = await call(url, HISTORY, '0x' + word(number - 1n).slice(2));
  check(`${name}: Anvil: EIP-2935 gives block ${number - 1n}'s stored hash, reverts for later`,
    stored.status === '0x1' && slot === BigInt(hash) && read === hash && current === null &&
      short === null, `system call ${stored.status}, slot 0x${slot.toString(16)}, read ${read}, ` +
      `current ${current}, short input ${short}`);
}

// The request fee of EIP-7002 and EIP-7251 for an excess: fake_exponential(1, excess, 17).
function requestFee(excess) {
  const denominator = 17n;
  let output = 0n;
  let accumulated = denominator;
  for (let i = 1n; accumulated > 0n; i++) {
    output += accumulated;
    accumulated = (accumulated * excess) / (denominator * i);
  }
  return output / denominator;
}

// EIP-7002 and EIP-7251: the fee cannot be read while the genesis inhibitor is in the excess
// slot. Clients clear it with the first end-of-block system call, which Anvil does not make: the
// test sends that call from the system address. Then the fee reads as the minimum; a fee read
// with value, a request of the wrong length and one paying less revert; and more requests than a
// block takes are queued, each logged as source address and input. Each of the next two system
// calls hands out as many as a block takes, from the head of the queue, each as the source
// address and the request as the consensus layer reads it, and leaves the rest of the queue (an
// empty one back at slot 0) and the excess above the target per block, whose fee the contract
// then asks.
const REQUEST_SLOTS = { excess: 0n, count: 1n, head: 2n, tail: 3n };
async function requestChecks(name, url, { contract, eip, target, max, requests, sender }) {
  const slots = async () => {
    const values = {};
    for (const [slot, at] of Object.entries(REQUEST_SLOTS)) values[slot] = await storageAt(url, contract, at);
    return values;
  };
  const feeOf = (text) => (/^0x[0-9a-f]{64}$/.test(text ?? '') ? BigInt(text) : null);
  const inhibited = await call(url, contract, '0x');
  const cleared = await sendAs(url, SYSTEM, contract, '0x');
  const afterClearing = await slots();
  const fee = feeOf(await call(url, contract, '0x'));
  const underpaid = await sendAs(url, sender, contract, requests[0].input, 0n);
  const refused = [
    await call(url, contract, '0x', sender, 1n),
    await call(url, contract, requests[0].input.slice(0, -2), sender, fee ?? 1n),
    await call(url, contract, requests[0].input, sender, 0n),
  ];
  const queued = [];
  for (const { input } of requests) queued.push(await sendAs(url, sender, contract, input, fee ?? 1n));
  const logged = queued.map((r) => (r.logs.length === 1 && r.logs[0].address.toLowerCase() ===
    contract.toLowerCase() ? r.logs[0].data : null));
  const queuedSlots = await slots();
  const handedOut = await call(url, contract, '0x', SYSTEM);
  const dequeued = await sendAs(url, SYSTEM, contract, '0x');
  const afterDequeue = await slots();
  const nextFee = feeOf(await call(url, contract, '0x'));
  const handedNext = await call(url, contract, '0x', SYSTEM);
  const dequeuedNext = await sendAs(url, SYSTEM, contract, '0x');
  const afterNext = await slots();

  const source = sender.toLowerCase().slice(2);
  const total = requests.length;
  const taken = Math.min(total, max);
  const takenNext = Math.min(total, taken + max);
  const excess = BigInt(total - target);
  const excessNext = excess > BigInt(target) ? excess - BigInt(target) : 0n;
  const handedFrom = (from, to) =>
    '0x' + requests.slice(from, to).map(({ handed }) => source + handed).join('');
  const queue = (head) => (head === total ? 'head 0, tail 0' : `head ${head}, tail ${total}`);
  const want = {
    logged: requests.map(({ input }) => '0x' + source + input.slice(2)).join(' '),
    handedOut: handedFrom(0, taken),
    queued: `excess 0, count ${total}, head 0, tail ${total}`,
    after: `excess ${excess}, count 0, ${queue(taken)}`,
    nextFee: requestFee(excess),
    handedNext: handedFrom(taken, takenNext),
    afterNext: `excess ${excessNext}, count 0, ${queue(takenNext)}`,
  };
  const text = (v) => `excess ${v.excess}, count ${v.count}, head ${v.head}, tail ${v.tail}`;
  check(`${name}: Anvil: EIP-${eip} takes requests once the fee (${fee}) is read, hands out ` +
    `${taken}, then ${takenNext - taken} of ${total}, and asks ${nextFee}`,
    inhibited === null && cleared.status === '0x1' && afterClearing.excess === 0n && fee === 1n &&
      underpaid.status === '0x0' && refused.every((r) => r === null) &&
      queued.every((r) => r.status === '0x1') && logged.join(' ') === want.logged &&
      text(queuedSlots) === want.queued && handedOut === want.handedOut &&
      dequeued.status === '0x1' && text(afterDequeue) === want.after &&
      nextFee === want.nextFee && handedNext === want.handedNext &&
      dequeuedNext.status === '0x1' && text(afterNext) === want.afterNext,
    `fee read before the system call ${inhibited}, system call ${cleared.status} leaving ` +
      `excess ${afterClearing.excess}, fee ${fee}, underpaid ${underpaid.status}, refused ` +
      `${refused.join(' ')}, requests ${queued.map((r) => r.status)} logged ` +
      `${logged.join(' ')} (want ${want.logged}), ${text(queuedSlots)}, system call gives ` +
      `${handedOut} (want ${want.handedOut}) and leaves ${text(afterDequeue)} ` +
      `(want ${want.after}), fee then ${nextFee} (want ${want.nextFee}), next system call gives ` +
      `${handedNext} (want ${want.handedNext}) and leaves ${text(afterNext)} ` +
      `(want ${want.afterNext})`);
}

// EIP-7997: the factory takes a salt and init code, and deploys by CREATE2 to
// keccak(0xff ++ factory ++ salt ++ keccak(init code)); the deployed code answers 42.
async function factoryChecks(name, url, sender) {
  const runtime = '602a60005260206000f3';
  const init = '600a600c600039600a6000f3' + runtime;
  const salt = word(7997n);
  const expected = '0x' + keccak('0xff' + FACTORY.slice(2) + salt + keccak('0x' + init).slice(2))
    .slice(26);
  const deployed = await sendAs(url, sender, FACTORY, '0x' + salt + init);
  const code = await rpc(url, 'eth_getCode', [expected, 'latest']);
  const answer = await call(url, expected, '0x');
  check(`${name}: Anvil: EIP-7997 deploys to ${expected}`,
    deployed.status === '0x1' && code === '0x' + runtime && answer === '0x' + word(42n),
    `status ${deployed.status}, code at the address ${code}, call ${answer}`);
}

// The system contracts of each fork, which Anvil runs only from that fork on.
async function contractChecks(name, url, fork) {
  const sender = '0x000000000000000000000000000000000000b0b0';
  const hasCode = async (address) => (await rpc(url, 'eth_getCode', [address, 'latest'])) !== '0x';
  const unchecked = [];
  const at = async (since, address, what, checks) => {
    if (!(await hasCode(address))) return;
    if (!active(fork, since)) unchecked.push(`${what} (from ${since})`);
    else await checks();
  };
  await at('cancun', BEACON_ROOTS, 'EIP-4788', () => beaconRootChecks(name, url));
  await at('prague', HISTORY, 'EIP-2935', () => historyChecks(name, url));
  // One request more than a block takes, and enough above the target for the fee to rise: each
  // of its own keys and amount. Every byte of an amount differs, as a withdrawal's amount in
  // gwei comes in big-endian and goes out little-endian, as SSZ has it.
  const key = (i) => (0x80 + i).toString(16).repeat(48);
  const withdrawals = Array.from({ length: 17 }, (_, i) => {
    const amount = Buffer.from([1, 2, 3, 4, 5, 6, 7, 8 + i]);
    return { input: '0x' + key(i) + amount.toString('hex'),
      handed: key(i) + Buffer.from(amount).reverse().toString('hex') };
  });
  const consolidations = Array.from({ length: 14 }, (_, i) =>
    ({ input: '0x' + key(i) + key(i + 32), handed: key(i) + key(i + 32) }));
  await at('prague', WITHDRAWALS, 'EIP-7002', () => requestChecks(name, url, { contract: WITHDRAWALS,
    eip: 7002, target: 2, max: 16, requests: withdrawals, sender }));
  await at('prague', CONSOLIDATIONS, 'EIP-7251', () => requestChecks(name, url, {
    contract: CONSOLIDATIONS, eip: 7251, target: 1, max: 2, requests: consolidations, sender }));
  await at('london', FACTORY, 'EIP-7997', () => factoryChecks(name, url, sender));
  if (unchecked.length) {
    console.log(`note ${name}: not run at genesis under ${fork}: ${unchecked.join(', ')}`);
  }
}

// The eth1_data of vardel-beacon's genesis.ssz: [deposit_root, deposit_count]. It follows the
// fields before it, whose widths are those of every fork from phase0 on: genesis_time,
// genesis_validators_root, slot, fork, latest_block_header, block_roots and state_roots (each
// SLOTS_PER_HISTORICAL_ROOT roots of the preset), and historical_roots' offset.
const SLOTS_PER_HISTORICAL_ROOT = { mainnet: 8192, minimal: 64 };
function stateEth1Data(config, dir) {
  run(join(binDir, 'vardel-beacon'), [config, dir]);
  const preset = /^PRESET_BASE: '?(\w+)'?$/m.exec(readFileSync(join(dir, 'config.yaml'), 'utf8'));
  const slots = SLOTS_PER_HISTORICAL_ROOT[preset?.[1]];
  if (slots === undefined) throw new Error(`${dir}/config.yaml: PRESET_BASE ${preset?.[1]}`);
  const state = readFileSync(join(dir, 'genesis.ssz'));
  const at = 8 + 32 + 8 + 16 + 112 + 2 * slots * 32 + 4;
  return [hex(state.subarray(at, at + 32)), state.readBigUInt64LE(at + 32)];
}

// The deposit contract, given the genesis deposits that vardel-beacon signed, in their order and
// each with its amount in wei, takes every one (it rebuilds each DepositData root from the
// fields and refuses a deposit whose root differs) and then answers get_deposit_root with the
// deposit root of vardel-beacon's genesis state and get_deposit_count with its count, 8 bytes
// little-endian. The contract checks no signature; a depositor that Anvil impersonates and funds
// sends them. The driver prints what vardel-beacon's functions give; genesis.ssz is read as well,
// so the judge holds the file that clients load.
// The configurations here have 1,000 validators at most; Anvil takes that many in seconds.
const MAX_DEPOSITS = 1000;
async function depositChecks(name, url, contract, config, dir) {
  const printed = JSON.parse(run(join(binDir, 'genesis_deposits'), [config]));
  const [stateRoot, stateCount] = stateEth1Data(config, dir);
  check(`${name}: the deposits printed are genesis.ssz's: root ${stateRoot}, count ${stateCount}`,
    printed.deposit_root === stateRoot && BigInt(printed.deposit_count) === stateCount &&
      printed.deposits.length === printed.deposit_count,
    `printed root ${printed.deposit_root}, count ${printed.deposit_count}, ` +
      `${printed.deposits.length} deposits`);
  if (printed.deposits.length > MAX_DEPOSITS) {
    check(`${name}: Anvil: at most ${MAX_DEPOSITS} deposits`, false,
      `${printed.deposits.length} deposits`);
    return;
  }
  const depositor = '0x000000000000000000000000000000000000de90';
  const weiOf = (deposit) => BigInt(deposit.amount) * 10n ** 9n;
  const total = printed.deposits.reduce((sum, deposit) => sum + weiOf(deposit), 0n);
  await rpc(url, 'anvil_impersonateAccount', [depositor]);
  await rpc(url, 'anvil_setBalance', [depositor, '0x' + (total + 10n ** 20n).toString(16)]);
  const calls = await runEach(CAST, printed.deposits.map((deposit) => ['calldata',
    'deposit(bytes,bytes,bytes,bytes32)', deposit.pubkey, deposit.withdrawal_credentials,
    deposit.signature, deposit.deposit_data_root]));
  // Sent one after the other, so that each comes in at its index; the receipts are read after.
  const hashes = [];
  for (const [index, data] of calls.entries()) {
    hashes.push(await rpc(url, 'eth_sendTransaction', [{ from: depositor, to: contract, data,
      value: '0x' + weiOf(printed.deposits[index]).toString(16), gas: '0x1e8480' }]));
  }
  // Each deposit taken is logged as DepositEvent(pubkey, withdrawal_credentials, amount, signature,
  // index), the amount in gwei and the index as 8 bytes little-endian: the logs that execution
  // clients read deposit requests from (EIP-6110).
  const events = await runEach(CAST, printed.deposits.map((deposit, index) => ['abi-encode',
    'DepositEvent(bytes,bytes,bytes,bytes,bytes)', deposit.pubkey, deposit.withdrawal_credentials,
    littleEndian(deposit.amount), deposit.signature, littleEndian(index)]));
  const topic = keccak(hex(Buffer.from('DepositEvent(bytes,bytes,bytes,bytes,bytes)')));
  const refused = [];
  const misLogged = [];
  for (const [index, hash] of hashes.entries()) {
    const got = await receipt(url, hash);
    if (got.status !== '0x1') refused.push(index);
    else if (got.logs.length !== 1 || got.logs[0].topics[0] !== topic ||
      got.logs[0].data !== events[index]) misLogged.push(index);
  }
  const root = await call(url, contract, run(CAST, ['sig', 'get_deposit_root()']));
  const countReply = await call(url, contract, run(CAST, ['sig', 'get_deposit_count()']));
  const count = /^0x[0-9a-f]+$/.test(countReply ?? '')
    ? run(CAST, ['abi-decode', 'get_deposit_count()(bytes)', countReply]) : countReply;
  const want = littleEndian(stateCount);
  // A deposit refused shifts the index logged for every later one: the first few say enough.
  const indexes = (list) => (list.length === 0 ? 'none' : list.length <= 8 ? list.join(' ')
    : `${list.slice(0, 8).join(' ')} ... (${list.length} in all)`);
  check(`${name}: Anvil: the deposit contract takes and logs the ${printed.deposits.length} ` +
    `genesis deposits, and its root and count are genesis.ssz's`,
    refused.length === 0 && misLogged.length === 0 && root === stateRoot && count === want,
    `refused deposits ${indexes(refused)}, logged otherwise ${indexes(misLogged)}, ` +
      `get_deposit_root ${root} (want ${stateRoot}), ` +
      `get_deposit_count ${count} (want ${want})`);
}

// Anvil refuses a file with a fork time beyond 64 bits, or a secretKey that is not 32 bytes,
// where Geth reads both; neither is part of the state, and Anvil runs the --hardfork it is given
// whatever the times say, so its copy of the file leaves them out. The accounts' values stay as
// windrel wrote them.
function anvilGenesis(name, genesisPath) {
  const lines = readFileSync(genesisPath, 'utf8').split('\n');
  const kept = [];
  for (const line of lines) {
    const time = /^\s*"(\w+Time)": (\d+)(,?)$/.exec(line);
    const key = /^\s*"secretKey": "(0x[0-9a-fA-F]*)"(,?)$/.exec(line);
    const last = time?.[3] ?? key?.[2];
    if (key !== null && key[1].length !== 66) {
      console.log(`note ${name}: Anvil's copy leaves out the secretKey ${key[1]}`);
    } else if (time !== null && BigInt(time[2]) >= 2n ** 64n) {
      console.log(`note ${name}: Anvil's copy leaves out ${time[1]} ${time[2]}, beyond 64 bits`);
    } else {
      kept.push(line);
      continue;
    }
    if (last === '') kept.push(kept.pop().replace(/,$/, ''));
  }
  const path = genesisPath.replace(/\.json$/, '-anvil.json');
  writeFileSync(path, kept.join('\n'));
  return path;
}

async function anvilChecks(name, genesisPath, geth, fork, [printed, by], config, configText) {
  const anvilFork = ANVIL_FORK[fork] ?? fork;
  const anvil = await startAnvil(anvilGenesis(name, genesisPath), anvilFork);
  try {
    const url = anvil.url;
    const proof = await rpc(url, 'eth_getProof', [geth.config.depositContractAddress ??
      Object.keys(geth.alloc)[0], [], '0x0']);
    const root = keccak(proof.accountProof[0]);
    check(`${name}: Anvil (${anvilFork}) block 0 state root ${root}`, root === printed,
      `${by} ${printed}`);
    await premineChecks(name, url, configText);
    await contractChecks(name, url, fork);
    if (/^number_of_validators:/m.test(configText)) {
      await depositChecks(name, url, geth.config.depositContractAddress, config,
        mkdtempSync(join(genesisPath, '..', 'cl-')));
    }
  } finally {
    anvil.stop();
  }
}

const tmp = mkdtempSync(join(tmpdir(), 'vardel-revm-'));
try {
  const context = new edr.EdrContext();
  await context.registerProviderFactory(edr.L1_CHAIN_TYPE, edr.l1ProviderFactory());
  for (const config of configs) {
    const name = basename(config) === 'config.yaml'
      ? basename(resolve(config, '..')) + '/config.yaml' : basename(config);
    try {
      const genesisPath = join(tmp, 'genesis.json');
      writeFileSync(genesisPath, run(join(binDir, 'windrel'), [config]));
      const geth = JSON.parse(readFileSync(genesisPath, 'utf8'));
      const [printed, by] = configStateRoot(config, genesisPath, tmp);
      const fork = genesisFork(geth);
      const edrRoot = await edrStateRoot(context, geth, fork);
      check(`${name}: EDR (${fork}) block 0 state root ${edrRoot}`, edrRoot === printed,
        `${by} ${printed}`);
      await anvilChecks(name, genesisPath, geth, fork, [printed, by], config,
        readFileSync(config, 'utf8'));
    } catch (error) {
      check(`${name}: run`, false, error.stack ?? String(error));
    }
  }
} finally {
  rmSync(tmp, { recursive: true, force: true });
}
finish();
