// Lodestar's SSZ (@chainsafe/ssz) recomputes the roots of progressive SSZ values.
//
//   node progressive.mjs PACKAGES CASES.json
//
// CASES.json is an array of {name, type, value, root?} as tests/lodestar/progressive_roots.cpp
// prints it (its header gives the forms of types and values). Each value is built under
// @chainsafe/ssz's ProgressiveListBasicType, ProgressiveListCompositeType, ProgressiveByteListType,
// ProgressiveBitListType and ProgressiveContainerType, and one line per case prints its name and
// root. The root is also taken from the value's serialisation read back into a tree, which must
// agree; a case that carries a root must have that one. Ends with "N passed, N failed".
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [packages, casesPath] = process.argv.slice(2);
const sszDir = join(packages, 'node_modules', '@chainsafe', 'ssz');
const manifest = JSON.parse(readFileSync(join(sszDir, 'package.json'), 'utf8'));
const ssz = await import(pathToFileURL(join(sszDir, manifest.main)).href);

function typeOf(type) {
  switch (type) {
    case 'uint8': return new ssz.UintNumberType(1);
    case 'uint64': return new ssz.UintBigintType(8);
    case 'Bytes32': return new ssz.ByteVectorType(32);
    case 'ProgressiveByteList': return new ssz.ProgressiveByteListType();
    case 'ProgressiveBitlist': return new ssz.ProgressiveBitListType();
  }
  if (type.list !== undefined) {
    const element = typeOf(type.list);
    return ssz.isBasicType(element)
      ? new ssz.ProgressiveListBasicType(element)
      : new ssz.ProgressiveListCompositeType(element);
  }
  if (type.container !== undefined) {
    const fields = Object.fromEntries(type.container.map((field, i) => [`f${i}`, typeOf(field)]));
    return new ssz.ProgressiveContainerType(fields, type.active_fields.map((entry) => entry === 1));
  }
  throw new Error(`unknown type ${JSON.stringify(type)}`);
}

function valueOf(type, value) {
  switch (type) {
    case 'uint8': return value;
    case 'uint64': return BigInt(value);
    case 'Bytes32':
    case 'ProgressiveByteList': return ssz.fromHexString(value);
    case 'ProgressiveBitlist': return ssz.BitArray.fromBoolArray([...value].map((bit) => bit === '1'));
  }
  if (type.list !== undefined) return value.map((element) => valueOf(type.list, element));
  return Object.fromEntries(value.map((field, i) => [`f${i}`, valueOf(type.container[i], field)]));
}

let passed = 0;
let failed = 0;
for (const { name, type, value, root } of JSON.parse(readFileSync(casesPath, 'utf8'))) {
  let problem = '';
  let ours = '';
  try {
    const sszType = typeOf(type);
    const built = valueOf(type, value);
    ours = ssz.toHexString(sszType.hashTreeRoot(built));
    const bytes = sszType.serialize(built);
    const view = { uint8Array: bytes, dataView: new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength) };
    const reread = ssz.toHexString(sszType.tree_deserializeFromBytes(view, 0, bytes.length).root);
    if (reread !== ours) problem = `the value's root ${ours}, its bytes' root ${reread}`;
    else if (root !== undefined && root !== ours) problem = `root ${ours}, expected ${root}`;
  } catch (error) {
    problem = error.stack ?? String(error);
  }
  console.log(problem === '' ? `ok   ${name} ${ours}` : `FAIL ${name}: ${problem}`);
  problem === '' ? passed++ : failed++;
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
