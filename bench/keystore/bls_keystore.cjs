// @chainsafe/bls-keystore, the keystore library Lodestar uses, on the same work as
// keystore_bench: COUNT keystores one after the other (its create() is asynchronous but runs its
// KDF on the one JavaScript thread). With `decrypt FILE`, decrypts vardel's keystore in FILE
// instead and prints its secret's hex, so run.sh can check the two libraries agree.
// Usage: node bls_keystore.cjs PACKAGES pbkdf2|scrypt COST COUNT
//        node bls_keystore.cjs PACKAGES decrypt FILE PASSWORD
const path = require("path");
const fs = require("fs");

const [packages, kdf, cost, count] = process.argv.slice(2);
const keystore = require(path.join(packages, "node_modules/@chainsafe/bls-keystore"));

async function main() {
  if (kdf === "decrypt") {
    const secret = await keystore.decrypt(JSON.parse(fs.readFileSync(cost, "utf8")), count);
    console.log(Buffer.from(secret).toString("hex"));
    return;
  }
  const kdfModule = kdf === "scrypt" ? keystore.defaultScryptModule() : keystore.defaultPbkdfModule();
  if (kdf === "scrypt") kdfModule.params.n = Number(cost);
  else kdfModule.params.c = Number(cost);
  const pubkey = new Uint8Array(48);
  const started = process.hrtime.bigint();
  for (let i = 0; i < Number(count); i++) {
    const secret = new Uint8Array(32);
    secret[31] = i & 255;
    secret[30] = i >> 8;
    await keystore.create("bench password", secret, pubkey, `m/12381/3600/${i}/0/0`, null, kdfModule);
  }
  const wall = Number(process.hrtime.bigint() - started) / 1e9;
  console.log(`bls-keystore ${kdf} cost ${cost}, ${count} keystores: wall ${wall.toFixed(3)} s`);
}
main().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
