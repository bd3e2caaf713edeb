#!/usr/bin/env bash
# vardel-beacon against Lodestar's genesis builder, the tool a user would otherwise reach for
# (initializeBeaconStateFromEth1 with keys from @chainsafe/bls-keygen and signatures from
# @chainsafe/blst, as tests/lodestar/check.mjs runs it): one hyperfine run of each on the same
# configuration, N validators on the mainnet preset with Fulu at genesis (default 10,000), then
# vardel-beacon alone on a larger count (default 100,000) for its time and peak memory. Needs
# the packages of tests/lodestar installed in the build tree (ctest -L lodestar does it) or
# LODESTAR_PACKAGES naming a folder that holds node_modules.
# Usage: bench/beacon/run.sh [build dir] [validators] [validators for vardel-beacon alone]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
count=${2:-10000}
large=${3:-100000}
bin=$build/bin
packages=${LODESTAR_PACKAGES:-$build/tests/lodestar/packages}

for tool in hyperfine node; do
  command -v "$tool" >/dev/null || { echo "$tool is required" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is required (apt-get install time)" >&2; exit 1; }
[ -d "$packages/node_modules/@lodestar/state-transition" ] ||
  { echo "no Lodestar packages in $packages: run ctest -L lodestar first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
config() {
  sed "s/^number_of_validators: .*/number_of_validators: $1/" \
    "$root/tests/lodestar/cases/fulu-mainnet-bpo.yaml" > "$2"
}
config "$count" "$work/bench.yaml"
# Lodestar reads the chain config that vardel-beacon writes.
"$bin/vardel-beacon" "$work/bench.yaml" "$work/lodestar"

# Each command under /usr/bin/time too, for its peak memory in the same run.
hyperfine --runs 1 --export-json "$work/times.json" \
  -n vardel-beacon "/usr/bin/time -f %M -o $work/ours.kb $bin/vardel-beacon $work/bench.yaml $work/ours" \
  -n lodestar "/usr/bin/time -f %M -o $work/lodestar.kb node $root/tests/lodestar/check.mjs $packages $bin $work/bench.yaml --lodestar-only $work/lodestar"
cmp "$work/ours/genesis.ssz" "$work/lodestar/lodestar-genesis.ssz" &&
  echo "the two genesis states are equal byte for byte"
node -e '
  const runs = require(process.argv[1]).results;
  const [ours, theirs] = runs.map((r) => r.mean);
  const cpu = (r) => r.user + r.system;
  console.log(`vardel-beacon ${ours.toFixed(2)} s, Lodestar ${theirs.toFixed(2)} s: ` +
    `${(ours / theirs).toFixed(4)} of its time, ${(cpu(runs[0]) / cpu(runs[1])).toFixed(4)} of its CPU time`);
' "$work/times.json"
echo "peak memory: vardel-beacon $(cat "$work/ours.kb") KB, Lodestar $(cat "$work/lodestar.kb") KB"

config "$large" "$work/large.yaml"
/usr/bin/time -f "vardel-beacon, $large validators: %e s (%U s user, %S s system), peak memory %M KB" \
  "$bin/vardel-beacon" "$work/large.yaml" "$work/large"
ls -l "$work/large"
