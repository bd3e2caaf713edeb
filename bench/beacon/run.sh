#!/usr/bin/env bash
# vardel-beacon against the floor of its work and against Lodestar's genesis builder.
#
# All on the mainnet preset with Fulu at genesis. First the floor:
# bench/beacon/validator_floor (blst's per-validator work alone, one core, the build of blst
# this CPU runs fastest) on 10,000 validators, before and after vardel-beacon runs the larger
# count (default 100,000) under taskset -c 0-3 and -c 0-7 (those that the machine has): its CPU
# per validator beside the mean of the two floors (a shared machine's load moves both), the
# cores it keeps busy ((user + system) / elapsed) beside the CPUs allowed, its peak memory.
#
# Then the tool a user would otherwise reach for: Lodestar (initializeBeaconStateFromEth1 with
# keys from @chainsafe/bls-keygen and signatures from @chainsafe/blst, as tests/lodestar/check.mjs
# runs it), one hyperfine run of each on N validators (default 1,000: Lodestar's genesis
# function hashes the deposit list again after every deposit, and 10,000 took it more than 25
# minutes), then vardel-beacon alone on the larger count on every CPU. Needs the packages of
# tests/lodestar installed in the build tree (ctest -L lodestar does it) or LODESTAR_PACKAGES
# naming a folder that holds node_modules; without them this part is left out.
#
# The build folder gives the floor programs (configured with -DVARDEL_BENCH=ON); the programs
# folder (default <build>/bin) the vardel-beacon measured, so that another build's can be set
# beside the same floor.
# Usage: bench/beacon/run.sh [build dir] [validators] [validators for vardel-beacon alone]
#                            [programs folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
count=${2:-1000}
large=${3:-100000}
bin=$(cd "${4:-$build/bin}" && pwd)
floor_bin=$build/bin
packages=${LODESTAR_PACKAGES:-$build/tests/lodestar/packages}

[ -x /usr/bin/time ] || { echo "/usr/bin/time is required (apt-get install time)" >&2; exit 1; }
command -v bc >/dev/null || { echo "bc is required" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
config() {
  sed "s/^number_of_validators: .*/number_of_validators: $1/" \
    "$root/tests/lodestar/cases/fulu-mainnet-bpo.yaml" > "$2"
}
config "$count" "$work/bench.yaml"
config "$large" "$work/large.yaml"

# The floor takes the best build of blst that the CPU runs, as vardel-beacon does
# (core/bls/blst_functions.cpp).
has() { grep -qw "$1" /proc/cpuinfo; }
floor=$floor_bin/validator_floor_portable
if [ -z "${VARDEL_BLST_PORTABLE:-}" ] && has adx && has bmi2 && has ssse3; then
  floor=$floor_bin/validator_floor_adx
  if has sha_ni && has sse4_1; then floor=$floor_bin/validator_floor_extended; fi
fi
[ -x "$floor" ] || { echo "no $floor: configure $build with -DVARDEL_BENCH=ON" >&2; exit 1; }
credentials=bls
grep -q '^withdrawal_type: *"\?0x0[12]' "$work/bench.yaml" && credentials=address
floor_count=$((large < 10000 ? large : 10000))
floor_run() {
  /usr/bin/time -f "%U %S" -o "$work/floor.time" taskset -c 0 "$floor" "$floor_count" \
    "$credentials" >/dev/null
  read -r user system < "$work/floor.time"
  echo "($user + $system) * 1000000 / $floor_count" | bc -l
}
floor_before=$(floor_run)
cpus=$(nproc --all)
for allowed in 4 8; do
  [ "$cpus" -ge "$allowed" ] || continue
  /usr/bin/time -f "%e %U %S %M" -o "$work/ours.time" \
    taskset -c "0-$((allowed - 1))" "$bin/vardel-beacon" "$work/large.yaml" "$work/run-$allowed"
  read -r elapsed user system peak < "$work/ours.time"
  echo "$allowed $elapsed $user $system $peak" >> "$work/ours.runs"
done
floor_after=$(floor_run)
floor_us=$(echo "($floor_before + $floor_after) / 2" | bc -l)
printf "floor (%s, %s credentials, one core): %.0f us of CPU per validator (%.0f before, %.0f after)\n" \
  "$(basename "$floor")" "$credentials" "$floor_us" "$floor_before" "$floor_after"
while read -r allowed elapsed user system peak; do
  per=$(echo "($user + $system) * 1000000 / $large" | bc -l)
  printf "vardel-beacon, %s validators on CPUs 0-%s: %.0f us of CPU per validator, %.2f of the " \
    "$large" "$((allowed - 1))" "$per" "$(echo "$per / $floor_us" | bc -l)"
  printf "floor; %.2f cores used of %s allowed (%.3f); %.2f s, peak memory %s KB\n" \
    "$(echo "($user + $system) / $elapsed" | bc -l)" "$allowed" \
    "$(echo "($user + $system) / $elapsed / $allowed" | bc -l)" "$elapsed" "$peak"
done < "$work/ours.runs"

for tool in hyperfine node; do
  command -v "$tool" >/dev/null || { echo "no $tool: the comparison with Lodestar is left out"; exit 0; }
done
[ -d "$packages/node_modules/@lodestar/state-transition" ] ||
  { echo "no Lodestar packages in $packages (ctest -L lodestar installs them): the comparison with Lodestar is left out"; exit 0; }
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

/usr/bin/time -f "vardel-beacon, $large validators: %e s (%U s user, %S s system), peak memory %M KB" \
  "$bin/vardel-beacon" "$work/large.yaml" "$work/large"
ls -l "$work/large"
