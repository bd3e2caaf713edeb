// Lodestar (@lodestar/types) reads back the Gloas containers that core/consensus serialises.
//
//   node gloas_containers.mjs PACKAGES CASES.json
//
// CASES.json is what tests/lodestar/gloas_containers.cpp prints for one preset. Each case's bytes
// are read as ssz.gloas's container of its name: they must serialise again to the same bytes,
// and the root of the value read must be the case's. One line per check, then
// "N passed, N failed".
import { readFileSync } from 'node:fs';

import { load } from './packages.mjs';

const [packages, casesPath] = process.argv.slice(2);
const input = JSON.parse(readFileSync(casesPath, 'utf8'));
// Lodestar fixes its preset when its params load.
process.env.LODESTAR_PRESET = input.preset;
const { ssz } = await load(packages, '@lodestar/types');

const hex = (bytes) => '0x' + Buffer.from(bytes).toString('hex');
let passed = 0;
let failed = 0;
for (const { type, bytes, root } of input.cases) {
  let problem = '';
  try {
    const sszType = ssz.gloas[type];
    const value = sszType.deserialize(Buffer.from(bytes.slice(2), 'hex'));
    const again = hex(sszType.serialize(value));
    const lodestarRoot = hex(sszType.hashTreeRoot(value));
    if (again !== bytes) problem = 'the bytes read and written again differ';
    else if (lodestarRoot !== root) problem = `Lodestar's root ${lodestarRoot}, vardel's ${root}`;
  } catch (error) {
    problem = error.stack ?? String(error);
  }
  const name = `${input.preset}, ssz.gloas.${type}`;
  console.log(problem === '' ? `ok   ${name}` : `FAIL ${name}: ${problem}`);
  problem === '' ? passed++ : failed++;
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
