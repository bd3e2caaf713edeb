// Derives m/44'/60'/0'/0/0 .. N-1 of the development mnemonic with ethers v6 and prints the
// addresses one per line.
//   idiomatic: HDNodeWallet.fromPhrase per path (the seed is recomputed for every address);
//   cached:    one node at m/44'/60'/0'/0, then derivePath(i) on it.
// Usage: node ethers_derive.cjs <folder holding node_modules/ethers> <idiomatic|cached> [count]
"use strict";
const path = require("path");
const { HDNodeWallet } = require(path.join(process.argv[2], "node_modules", "ethers"));

const mode = process.argv[3];
const count = Number(process.argv[4] ?? 10000);
const phrase = "test test test test test test test test test test test junk";

const out = [];
if (mode === "idiomatic") {
  for (let i = 0; i < count; i++)
    out.push(HDNodeWallet.fromPhrase(phrase, undefined, `m/44'/60'/0'/0/${i}`).address);
} else if (mode === "cached") {
  const parent = HDNodeWallet.fromPhrase(phrase, undefined, "m/44'/60'/0'/0");
  for (let i = 0; i < count; i++) out.push(parent.derivePath(String(i)).address);
} else {
  console.error("mode must be idiomatic or cached");
  process.exit(1);
}
process.stdout.write(out.join("\n") + "\n");
