#!/usr/bin/env bash
# Validator keystores, side by side in one run:
#   floor        Crypto++'s PBKDF2 (and scrypt) run once at a keystore's cost, nothing else;
#   vardel       validator_keystores over every CPU the process may use, and on one core: the
#                CPU time per keystore against the floor (target: 1.1x or less), the wall time,
#                and CPU/wall (how many CPUs were kept busy);
#   bls-keystore @chainsafe/bls-keystore 3.1.0, the library Lodestar uses, one keystore after
#                another (its KDF runs on the one JavaScript thread), on the same core as vardel's
#                one-core run.
# bls-keystore first decrypts a pbkdf2 and a scrypt keystore of vardel's, so both sides do the
# same work.
# The pinned package is installed into the build folder (tests/support/install_pinned.sh).
# Usage: bench/keystore/run.sh [build dir]    (a build configured with -DVARDEL_BENCH=ON)
#   COUNT (default 1000): keystores of the one-core runs; ALL (default 4 per CPU): of the
#   all-CPU run; SCRYPT_COUNT (default 2 per CPU): of the scrypt run, at n = 2^18.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bench=$build/bin/keystore_bench
[[ -x $bench ]] || { echo "$bench missing: build with -DVARDEL_BENCH=ON" >&2; exit 1; }
for tool in node npm taskset; do
  command -v "$tool" >/dev/null || { echo "$tool is required" >&2; exit 1; }
done
packages=$build/bench-keystore-packages
sh "$root/tests/support/install_pinned.sh" bls-keystore "$here" "$packages" \
  '@chainsafe/bls-keystore/package.json' >&2
cpus=$(nproc)
count=${COUNT:-1000}
all=${ALL:-$((4 * cpus))}
scrypt_count=${SCRYPT_COUNT:-$((2 * cpus))}
# The one-core runs share the last CPU of the affinity mask.
core=$(taskset -pc $$ | sed 's/.*: //; s/.*[,-]//')
echo "node $(node --version), $cpus usable CPUs, one-core runs on CPU $core"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" pbkdf2 262144 1 1 print > "$work/pbkdf2.json"
"$bench" scrypt 16384 1 1 print > "$work/scrypt.json"
for kdf in pbkdf2 scrypt; do
  node "$here/bls_keystore.cjs" "$packages" decrypt "$work/$kdf.json" "bench password" > /dev/null
done
echo "bls-keystore decrypts vardel's pbkdf2 and scrypt keystores"

"$bench" pbkdf2 262144 "$all"
"$bench" scrypt 262144 "$scrypt_count"
taskset -c "$core" "$bench" pbkdf2 262144 "$count" 1
taskset -c "$core" node "$here/bls_keystore.cjs" "$packages" pbkdf2 262144 "$count"
