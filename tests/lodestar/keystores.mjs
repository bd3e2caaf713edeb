// @chainsafe/bls-keystore, the keystore library of Lodestar's validator client, judges
// vardel-devnet's DIR/keys/.
//
//   node keystores.mjs PACKAGES BIN_DIR CONFIG.yaml
//
// From CONFIG (its number_of_validators and keystore settings replaced), vardel-devnet writes
// devnets with keys: 64 validators with pbkdf2, 1,000 with pbkdf2 (a sample decrypted, every
// name checked), 64 with scrypt split by keystore_ranges. For each, every keystore of the sample
// in every client's layout:
// - passes the library's schema and decrypts with the password of the layout's password file,
//   which is the configured one (non-ASCII, so that EIP-2335's NFKD processing is the library's);
// - its secret key's public key (@chainsafe/blst) is the keystore's pubkey, the one its file or
//   folder name gives, and validator i's in cl/genesis.ssz (@lodestar/types), where the path is
//   m/12381/3600/i/0/0;
// - its KDF parameters are as configured, and the bytes are the same in every layout;
// and every file below keys/ is mode 0600, every folder 0700, and a second run into another
// folder writes the same bytes. Prints one line per check, then "N passed, N failed".
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { checks, load } from './packages.mjs';

const [packages, binDir, configPath] = process.argv.slice(2);
const require = createRequire(join(packages, 'package.json'));
const yaml = require('js-yaml');

const base = readFileSync(configPath, 'utf8');
process.env.LODESTAR_PRESET = yaml.load(base).preset_base === 'minimal' ? 'minimal' : 'mainnet';
const lodestarConfig = await load(packages, '@lodestar/config');
const keystores = await load(packages, '@chainsafe/bls-keystore');
const { SecretKey } = await load(packages, '@chainsafe/blst');

const { check, finish } = checks();
const hex = (bytes) => '0x' + Buffer.from(bytes).toString('hex');

// "ﬁ" becomes "fi" under NFKD: a library that skipped the processing would not decrypt.
const PASSWORD = 'päss wörd ﬁ 7';
const CASES = [
  { name: '64 validators, pbkdf2', count: 64, kdf: 'pbkdf2', cost: 16 },
  { name: '1,000 validators, pbkdf2', count: 1000, kdf: 'pbkdf2', cost: 16,
    sample: (i) => i % 97 === 0 || i === 999 },
  { name: '64 validators, scrypt, two ranges', count: 64, kdf: 'scrypt', cost: 1024,
    ranges: { 'node-1': [0, 31], 'node-2': [40, 63] } },
];

function configText(test) {
  let text = base.replace(/^number_of_validators: .*$/m, `number_of_validators: ${test.count}`);
  text += `keystore_password: "${PASSWORD}"\nkeystore_kdf: ${test.kdf}\n` +
    `keystore_kdf_cost: ${test.cost}\n`;
  if (test.ranges) {
    text += 'keystore_ranges:\n';
    for (const [name, [first, last]] of Object.entries(test.ranges)) text += `  ${name}: "${first}-${last}"\n`;
  }
  return text;
}

function devnet(config, out) {
  const result = spawnSync(join(binDir, 'vardel-devnet'), [config, out], { encoding: 'buffer' });
  if (result.status !== 0) throw new Error(`vardel-devnet ${config} ${out}: ${result.stderr}`);
}

// Every name below `folder` with its bytes (null for a folder) and its mode.
function walk(folder, root = folder, found = new Map()) {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    const mode = statSync(path).mode & 0o7777;
    if (entry.isDirectory()) {
      found.set(relative(root, path), { bytes: null, mode });
      walk(path, root, found);
    } else {
      found.set(relative(root, path), { bytes: readFileSync(path), mode });
    }
  }
  return found;
}

// Each client's files of validator i in the folder `dir`: the keystore and its password file.
function layouts(dir, pubkey, i) {
  return {
    lighthouse: [join(dir, 'lighthouse/validators', pubkey, 'voting-keystore.json'), join(dir, 'lighthouse/secrets', pubkey)],
    nimbus: [join(dir, 'nimbus/validators', pubkey, 'keystore.json'), join(dir, 'nimbus/secrets', pubkey)],
    teku: [join(dir, 'teku/keys', pubkey + '.json'), join(dir, 'teku/secrets', pubkey + '.txt')],
    lodestar: [join(dir, 'lodestar/keystores', pubkey + '.json'), join(dir, 'lodestar/password.txt')],
    prysm: [join(dir, `prysm/keys/keystore-m_12381_3600_${i}_0_0.json`), join(dir, 'prysm/password.txt')],
  };
}

// The names each layout's keystores folder holds, as validator i's pubkey or index gives them.
function expectedNames(client, validators, pubkeys) {
  return validators.map((i) => {
    if (client === 'prysm') return `keystore-m_12381_3600_${i}_0_0.json`;
    return client === 'lighthouse' || client === 'nimbus' ? pubkeys[i] : pubkeys[i] + '.json';
  }).sort();
}
const KEYSTORE_FOLDERS = { lighthouse: 'lighthouse/validators', nimbus: 'nimbus/validators',
  teku: 'teku/keys', lodestar: 'lodestar/keystores', prysm: 'prysm/keys' };

function kdfProblem(test, kdf) {
  const params = kdf.params;
  if (test.kdf === 'pbkdf2')
    return kdf.function === 'pbkdf2' && params.c === test.cost && params.prf === 'hmac-sha256' &&
      params.dklen === 32 ? '' : JSON.stringify(kdf);
  return kdf.function === 'scrypt' && params.n === test.cost && params.r === 8 && params.p === 1 &&
    params.dklen === 32 ? '' : JSON.stringify(kdf);
}

const temp = mkdtempSync(join(tmpdir(), 'vardel-keystores-'));
try {
  for (const test of CASES) {
    const config = join(temp, 'config.yaml');
    writeFileSync(config, configText(test));
    const out = join(temp, 'first');
    const again = join(temp, 'second');
    devnet(config, out);
    devnet(config, again);

    const chainConfig = lodestarConfig.chainConfigFromJson(
      yaml.load(readFileSync(join(out, 'cl/config.yaml'), 'utf8'), { schema: yaml.FAILSAFE_SCHEMA }));
    const stateType = lodestarConfig.createChainForkConfig(chainConfig).getForkTypes(0).BeaconState;
    const state = stateType.deserializeToViewDU(readFileSync(join(out, 'cl/genesis.ssz')));
    const pubkeys = [];
    for (let i = 0; i < test.count; i++) pubkeys.push(hex(state.validators.getReadonly(i).pubkey));

    const sets = test.ranges
      ? Object.entries(test.ranges).map(([name, [first, last]]) => ({ dir: join(out, 'keys', name), first, last }))
      : [{ dir: join(out, 'keys'), first: 0, last: test.count - 1 }];
    const files = walk(join(out, 'keys'));
    const top = [...files.keys()].filter((name) => !name.includes('/')).sort();
    const wantedTop = test.ranges ? Object.keys(test.ranges).sort() : Object.keys(KEYSTORE_FOLDERS);
    check(`${test.name}: keys/ holds ${wantedTop.join(', ')}`,
      JSON.stringify(top) === JSON.stringify(wantedTop.sort()), top.join(', '));

    const problems = [];
    let decrypted = 0;
    for (const { dir, first, last } of sets) {
      const validators = [];
      for (let i = first; i <= last; i++) validators.push(i);
      for (const [client, folder] of Object.entries(KEYSTORE_FOLDERS)) {
        const names = readdirSync(join(dir, folder)).sort();
        if (JSON.stringify(names) !== JSON.stringify(expectedNames(client, validators, pubkeys)))
          problems.push(`${relative(out, join(dir, folder))}: not the names of validators ${first}-${last}`);
      }
      for (const i of validators) {
        if (test.sample && !test.sample(i)) continue;
        let reference = null;
        for (const [client, [keystorePath, passwordPath]] of Object.entries(layouts(dir, pubkeys[i], i))) {
          const where = `${relative(out, keystorePath)}`;
          const text = readFileSync(keystorePath);
          reference ??= text;
          if (!text.equals(reference)) problems.push(`${where}: not the bytes of the other layouts`);
          const password = readFileSync(passwordPath, 'utf8');
          if (password !== PASSWORD) problems.push(`${client}'s password file holds ${JSON.stringify(password)}`);
          const keystore = JSON.parse(text);
          if (!keystores.isValidKeystore(keystore)) {
            problems.push(`${where}: ${JSON.stringify(keystores.schemaValidationErrors(keystore))}`);
            continue;
          }
          const secret = await keystores.decrypt(keystore, password);
          decrypted++;
          const derived = hex(SecretKey.fromBytes(secret).toPublicKey().toBytes());
          if (derived !== '0x' + keystore.pubkey || derived !== pubkeys[i])
            problems.push(`${where}: the key's public key ${derived}, the pubkey 0x${keystore.pubkey}, the state's ${pubkeys[i]}`);
          if (keystore.path !== `m/12381/3600/${i}/0/0`) problems.push(`${where}: path ${keystore.path}`);
          const kdf = kdfProblem(test, keystore.crypto.kdf);
          if (kdf) problems.push(`${where}: kdf ${kdf}`);
          if (keystore.version !== 4 || keystore.crypto.cipher.function !== 'aes-128-ctr' ||
              keystore.crypto.checksum.function !== 'sha256')
            problems.push(`${where}: version ${keystore.version}, ${keystore.crypto.cipher.function}, ${keystore.crypto.checksum.function}`);
        }
      }
    }
    check(`${test.name}: ${decrypted} keystores decrypt with the password files, their keys the state's validators, path and KDF as configured, the same bytes in every layout`,
      problems.length === 0 && decrypted > 0, problems.slice(0, 5).join('; '));

    const someKeystore = JSON.parse(readFileSync(layouts(sets[0].dir, pubkeys[sets[0].first], sets[0].first).teku[0]));
    check(`${test.name}: a wrong password does not decrypt`,
      !(await keystores.verifyPassword(someKeystore, PASSWORD + ' ')));

    const modes = [...files].filter(([, { bytes, mode }]) => mode !== (bytes === null ? 0o700 : 0o600));
    const keysMode = statSync(join(out, 'keys')).mode & 0o7777;
    check(`${test.name}: ${files.size} files and folders below keys/, files 0600 and folders 0700`,
      modes.length === 0 && keysMode === 0o700,
      `keys ${keysMode.toString(8)}; ` + modes.slice(0, 4).map(([n, { mode }]) => `${n} ${mode.toString(8)}`).join(', '));

    const second = walk(join(again, 'keys'));
    const differing = [...new Set([...files.keys(), ...second.keys()])].filter((name) => {
      const a = files.get(name)?.bytes;
      const b = second.get(name)?.bytes;
      return a === undefined || b === undefined || (a === null ? b !== null : b === null || !a.equals(b));
    });
    check(`${test.name}: a second run writes the same bytes`, differing.length === 0, differing.slice(0, 4).join(', '));
    rmSync(out, { recursive: true });
    rmSync(again, { recursive: true });
  }
} finally {
  rmSync(temp, { recursive: true, force: true });
}
finish();
